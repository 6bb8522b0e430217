#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov::config::ssm {

// One GetParametersByPath request. Recursive, MaxResults and ParameterFilters
// are never sent.
struct GetParametersByPathRequest {
  std::string Path;
  bool WithDecryption = true;
  std::optional<std::string> NextToken;  // absent on the first page
};

struct Parameter {
  std::optional<std::string> Name;
  std::optional<std::string> Value;
};

struct GetParametersByPathResponse {
  // Entries may be absent (std::nullopt) as the service's schema allows.
  std::vector<std::optional<Parameter>> Parameters;
  std::optional<std::string> NextToken;
};

// The parameter-store client. GetParametersByPath returns true and fills
// `out` on success; on failure it returns false and sets `err` to a message
// that never contains a secret.
class Client {
 public:
  virtual ~Client() = default;
  virtual bool GetParametersByPath(const GetParametersByPathRequest& req,
                                   GetParametersByPathResponse& out,
                                   std::string& err) = 0;
};

// Creates a client from the default AWS configuration chain (region,
// credentials, endpoint). Returns nullptr and sets `err` on failure.
std::unique_ptr<Client> NewClient(std::string& err);

}  // namespace ov::config::ssm
