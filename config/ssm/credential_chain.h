#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "config/ssm/aws_env.h"
#include "config/ssm/credentials.h"
#include "config/ssm/http_client.h"
#include "config/ssm/shared_config.h"

namespace ov::config::ssm {

// Everything the credential sources look at.
struct ChainContext {
  EnvLookup Env;
  SharedConfig Shared;
  HttpSend Http;
  std::function<std::time_t()> Now;
};

// Outcome of one credential source: it supplied credentials, it does not
// apply here (`Note` says why, for the final message), or it applies but
// failed (`Note` is the error and ends the search).
struct SourceResult {
  enum Kind { Found, Skipped, Failed } What = Skipped;
  std::string Note;
};

SourceResult EnvCredentials(const ChainContext& ctx, Credentials& out);
SourceResult SharedFileCredentials(const ChainContext& ctx, Credentials& out);
SourceResult ContainerCredentials(const ChainContext& ctx, Credentials& out);
SourceResult InstanceCredentials(const ChainContext& ctx, Credentials& out);

// Tries the sources in the order of the AWS SDKs: environment, shared
// credentials and config files, container endpoint, instance metadata
// (IMDSv2). The first that supplies credentials wins; a source that applies
// but fails stops the search with its error. Messages never hold secrets.
bool ResolveCredentials(const ChainContext& ctx, Credentials& out, std::string& err);

// Reads the JSON document served by the container and instance endpoints
// (AccessKeyId, SecretAccessKey, Token, Expiration).
bool ParseCredentialsJson(const std::string& body, Credentials& out, std::string& err);

// Seconds since the epoch of an ISO 8601 UTC time such as
// "2026-12-15T12:00:00Z" (fractional seconds allowed); false if malformed.
bool ParseIso8601Utc(const std::string& text, std::time_t& out);

}  // namespace ov::config::ssm
