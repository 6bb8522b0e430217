#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/ssm/ssm_client.h"

namespace ov::config::ssm {

inline constexpr const char* kTargetGetParametersByPath = "AmazonSSM.GetParametersByPath";
inline constexpr const char* kJsonContentType = "application/x-amz-json-1.1";

// The JSON body of a GetParametersByPath call: Path, WithDecryption and,
// when present and not empty, NextToken; nothing else.
std::string BuildGetParametersByPathBody(const GetParametersByPathRequest& req);

// Reads a successful response. Parameters entries that are null stay absent,
// as do Name, Value and NextToken when missing or null. Members of a wrong
// JSON type make the response malformed.
bool ParseGetParametersByPathResponse(const std::string& body,
                                      GetParametersByPathResponse& out,
                                      std::string& err);

// An error answer of the service.
struct ServiceError {
  std::string Type;     // e.g. "AccessDeniedException"; empty if unknown
  std::string Message;  // the service's message, made safe for one line
  std::string RequestId;
};

// Reads an error answer. Its texts pass through Redact with the given
// secrets before they are cut to one line, since the service may quote the
// request back (headers, signature, session token).
ServiceError ParseServiceError(const std::map<std::string, std::string>& headers,
                               const std::string& body,
                               const std::vector<std::string_view>& secrets = {});

// Throttling answers and server-side failures are worth retrying.
bool IsRetryableError(long status, const std::string& type);

}  // namespace ov::config::ssm
