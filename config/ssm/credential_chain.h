#pragma once

#include <ctime>
#include <functional>
#include <optional>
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
  std::function<void(long ms)> Sleep;   // between STS attempts; empty: no wait
  std::string Region;                   // where STS is called
  std::optional<std::string> CaBundle;  // for STS and the single sign-on portal
  long ProcessTimeoutMs = 60000;        // time limit of a credential_process
};

// Outcome of one credential source: it supplied credentials, it does not
// apply here (`Note` says why, for the final message), or it applies but
// failed (`Note` is the error and ends the search).
struct SourceResult {
  enum Kind { Found, Skipped, Failed } What = Skipped;
  std::string Note;
};

SourceResult EnvCredentials(const ChainContext& ctx, Credentials& out);
// The selected profile's role_arn, with source_profile, credential_source
// or web_identity_token_file (sts_assume_role.cpp).
SourceResult AssumeRoleCredentials(const ChainContext& ctx, Credentials& out);
// AWS_WEB_IDENTITY_TOKEN_FILE / web_identity_token_file (web_identity.cpp).
SourceResult WebIdentityCredentials(const ChainContext& ctx, Credentials& out);
// A profile set up for single sign-on, with the token cached by
// "aws sso login" (sso_credentials.cpp).
SourceResult SsoCredentials(const ChainContext& ctx, Credentials& out);
SourceResult CredentialsFileCredentials(const ChainContext& ctx, Credentials& out);
// The selected profile's credential_process (process_credentials.cpp).
SourceResult ProcessCredentials(const ChainContext& ctx, Credentials& out);
SourceResult ConfigFileCredentials(const ChainContext& ctx, Credentials& out);
SourceResult ContainerCredentials(const ChainContext& ctx, Credentials& out);
SourceResult InstanceCredentials(const ChainContext& ctx, Credentials& out);

// Tries the sources in the order of the AWS command-line tools: environment,
// assume role from the profile, web identity, single sign-on,
// shared credentials file, credential_process, shared config file,
// container endpoint, instance metadata (IMDSv2). The first that supplies
// credentials wins; a source that applies but fails stops the search with
// its error. Messages never hold secrets.
bool ResolveCredentials(const ChainContext& ctx, Credentials& out, std::string& err);

// Helpers shared by the sources.

// A profile name in double quotes, safe for a message.
std::string QuotedProfile(const std::string& name);

// Static keys (aws_access_key_id, aws_secret_access_key, aws_session_token)
// of one section; Skipped when it has neither key, Failed when it has one.
// `where` names the section in messages and becomes the Source.
SourceResult StaticKeys(const IniSection& sec, const std::string& where, Credentials& out);

// Runs a credential_process command line and reads its answer.
SourceResult CredentialsFromProcess(const ChainContext& ctx, const std::string& command,
                                    const std::string& where, Credentials& out);

// Exchanges the token in `token_file` for the role's credentials with STS
// AssumeRoleWithWebIdentity. An empty `session_name` gets a generated one.
SourceResult CredentialsFromWebIdentity(const ChainContext& ctx, const std::string& token_file,
                                        const std::string& role_arn,
                                        const std::string& session_name,
                                        const std::string& where, Credentials& out);

// True when a section holds any single sign-on setting.
bool HasSsoSettings(const IniSection& sec);

// The role credentials of the single sign-on profile `name` (section `sec`).
SourceResult CredentialsFromSso(const ChainContext& ctx, const std::string& name,
                                const IniSection& sec, Credentials& out);

// A role session name for when none is configured.
std::string DefaultSessionName(const ChainContext& ctx);

// Reads the JSON document served by the container and instance endpoints
// (AccessKeyId, SecretAccessKey, Token, Expiration).
bool ParseCredentialsJson(const std::string& body, Credentials& out, std::string& err);

// Seconds since the epoch of an ISO 8601 UTC time such as
// "2026-12-15T12:00:00Z" (fractional seconds allowed); false if malformed.
bool ParseIso8601Utc(const std::string& text, std::time_t& out);

}  // namespace ov::config::ssm
