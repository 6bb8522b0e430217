#include <gtest/gtest.h>

#include "config/ssm/credential_chain.h"

namespace ov::config::ssm {
namespace {

// A failure code from a credential endpoint is shown, but never the keys
// that came with it or a header value it quotes.
TEST(ParseCredentialsJson, FailureCodeIsShownWithoutSecrets) {
  Credentials out;
  std::string err;
  EXPECT_FALSE(ParseCredentialsJson(
      R"({"Code":"Denied tok-123 sec-456 Signature=abc","SecretAccessKey":"sec-456","Token":"tok-123","AccessKeyId":"ASIA"})",
      out, err));
  EXPECT_EQ(err, "response code is \"Denied <redacted> <redacted> Signature=<redacted>\"");
}

}  // namespace
}  // namespace ov::config::ssm
