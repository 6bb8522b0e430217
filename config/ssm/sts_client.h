#pragma once

// The two STS operations the credential chain needs, over the query
// protocol: AssumeRole (signed with the source credentials) and
// AssumeRoleWithWebIdentity (unsigned: the token is the proof).

#include <optional>
#include <string>
#include <string_view>

#include "config/ssm/credential_chain.h"

namespace ov::config::ssm {

struct AssumeRoleRequest {
  std::string RoleArn;
  std::string RoleSessionName;
  std::optional<std::string> ExternalId;
  std::optional<int> DurationSeconds;
};

struct WebIdentityRequest {
  std::string RoleArn;
  std::string RoleSessionName;
  std::string WebIdentityToken;
};

// Form-encoded request bodies (application/x-www-form-urlencoded).
std::string BuildAssumeRoleBody(const AssumeRoleRequest& req);
std::string BuildWebIdentityBody(const WebIdentityRequest& req);

// Reads the credentials from the XML answer of `action` ("AssumeRole" or
// "AssumeRoleWithWebIdentity"). Fails on malformed XML, on a document of
// another shape, on missing keys and on an unreadable Expiration.
bool ParseStsCredentials(std::string_view xml, std::string_view action, Credentials& out,
                         std::string& err);

// The fields of an STS error answer; all empty when the body is not one.
struct StsError {
  std::string Code;
  std::string Message;
  std::string RequestId;
};
StsError ParseStsError(std::string_view xml);

// The calls, to the endpoint ResolveServiceEndpoint picks for "sts" in
// ctx.Region, with up to three attempts for transport failures, throttling
// and 5xx answers. Messages name the operation and the role, never a secret.
bool StsAssumeRole(const ChainContext& ctx, const Credentials& source, const AssumeRoleRequest& req,
                   Credentials& out, std::string& err);
bool StsAssumeRoleWithWebIdentity(const ChainContext& ctx, const WebIdentityRequest& req,
                                  Credentials& out, std::string& err);

}  // namespace ov::config::ssm
