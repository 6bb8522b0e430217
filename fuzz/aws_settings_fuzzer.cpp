// The parsers of AWS settings and answers: credential_process command lines
// (which must split back to the same words after quoting), STS XML answers,
// credential_process JSON answers and the shared config file.

#include <string>
#include <vector>

#include "config/ssm/ini_file.h"
#include "config/ssm/process_credentials.h"
#include "config/ssm/sts_client.h"
#include "fuzz/fuzz_input.h"

namespace {

// A backslash is an ordinary character inside single quotes, so a quote in the word closes the
// quoting, adds an escaped quote and opens it again: a'b becomes 'a'\''b'. An empty word becomes
// '' and so still counts as a word.
std::string singleQuoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace ssm = ov::config::ssm;
  ov::fuzz::InputReader in(data, size);
  const uint8_t which = in.byte();
  const std::string body(in.rest());
  std::string err;
  ssm::Credentials creds;
  switch (which % 4) {
    case 0: {
      std::vector<std::string> words, again;
      // Rejecting the line is a valid outcome; only an accepted one has to survive quoting and a
      // second split.
      if (!ssm::SplitCommandLine(body, words, err)) break;
      OV_FUZZ_CHECK(!words.empty());
      std::string line;
      for (const auto& w : words) line += singleQuoted(w) + " ";
      OV_FUZZ_CHECK(ssm::SplitCommandLine(line, again, err));
      OV_FUZZ_CHECK(again == words);
      break;
    }
    case 1:
      for (const char* action : {"AssumeRole", "AssumeRoleWithWebIdentity"}) {
        // The same body is tried as the answer to both actions; the fields are checked only when
        // parsing succeeds.
        if (ssm::ParseStsCredentials(body, action, creds, err)) {
          OV_FUZZ_CHECK(!creds.AccessKeyId.empty() && !creds.SessionToken.empty());
        }
      }
      (void)ssm::ParseStsError(body);
      break;
    case 2:
      // No session token is demanded here, because long-lived keys come without one.
      if (ssm::ParseProcessCredentials(body, creds, err)) {
        OV_FUZZ_CHECK(!creds.AccessKeyId.empty() && !creds.SecretAccessKey.empty());
      }
      break;
    default:
      for (const auto& [name, section] : ssm::ParseIni(body)) {
        for (const auto& [key, value] : section) OV_FUZZ_CHECK(!key.empty());
      }
      break;
  }
  return 0;
}
