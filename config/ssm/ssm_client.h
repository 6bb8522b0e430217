#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/ssm/aws_env.h"
#include "config/ssm/http_client.h"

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

// Seams and limits of the real client. Empty functions mean the real thing:
// the process environment, libcurl, the system clock, a real sleep.
struct ClientOptions {
  EnvLookup Env;
  HttpSend Http;
  std::function<std::time_t()> Now;
  std::function<void(long ms)> Sleep;
  long ConnectTimeoutMs = 5000;
  long RequestTimeoutMs = 10000;
  // Attempts per call, retries of throttling, 5xx and transport failures
  // included; AWS_MAX_ATTEMPTS (1 to 10) overrides it.
  int MaxAttempts = 3;
};

// As NewClient, with explicit options. The region, the endpoint, the shared
// files and AWS_CA_BUNDLE are checked here; credentials are looked up on the
// first call and looked up again when temporary ones near their expiry.
std::unique_ptr<Client> NewClient(const ClientOptions& options, std::string& err);

}  // namespace ov::config::ssm
