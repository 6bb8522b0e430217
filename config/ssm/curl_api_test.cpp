#include "config/ssm/curl_api.h"

#include <gtest/gtest.h>

namespace ov::config::ssm {
namespace {

TEST(CurlApi, LoadsEveryEntryPointOnceAndWorks) {
  std::string error;
  const CurlApi* api = Curl(error);
  ASSERT_NE(api, nullptr) << error;
  EXPECT_EQ(Curl(error), api);  // loaded once, same table

  // The URL parser is a pure function of the library: it proves the
  // pointers reach the real entry points.
  CURLU* u = api->url();
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(api->url_set(u, CURLUPART_URL, "https://Example.COM:8443/a?b=c", 0), CURLUE_OK);
  char* host = nullptr;
  ASSERT_EQ(api->url_get(u, CURLUPART_HOST, &host, 0), CURLUE_OK);
  EXPECT_STREQ(host, "Example.COM");
  api->free(host);
  api->url_cleanup(u);
  EXPECT_STREQ(api->easy_strerror(CURLE_OK), "No error");
}

}  // namespace
}  // namespace ov::config::ssm
