#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace ov::config::ssm {

// A set of AWS credentials. `Source` names where they came from, for
// messages; it never holds a secret.
struct Credentials {
  std::string AccessKeyId;
  std::string SecretAccessKey;
  std::string SessionToken;               // empty for long-term keys
  std::optional<std::time_t> Expiration;  // absent for long-term keys
  std::string Source;
};

}  // namespace ov::config::ssm
