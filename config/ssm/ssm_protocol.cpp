/*
 * Translates between the client's structs and the JSON of the SSM service: it writes the request
 * body, reads a successful answer, and reduces an error answer to type, message and request id.
 * IsRetryableError then judges that type together with the HTTP status. JSON is parsed with
 * exceptions off, so broken text becomes a discarded value, which a success answer reports as an
 * error and an error answer turns into empty fields. The functions share no state.
 */
#include "config/ssm/ssm_protocol.h"

#include <nlohmann/json.hpp>

#include "config/ssm/redact.h"
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

using nlohmann::json;

// Reads an optional string member: absent or null leaves `out` empty; any
// other non-string type is an error.
bool optionalString(const json& obj, const char* name, std::optional<std::string>& out,
                    std::string& err) {
  out.reset();
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) {
    err = std::string("member ") + name + " is not a string";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

// "com.amazonaws.ssm#AccessDeniedException:http://..." gives
// "AccessDeniedException".
std::string shortType(std::string t) {
  if (auto hash = t.rfind('#'); hash != std::string::npos) t = t.substr(hash + 1);
  if (auto colon = t.find(':'); colon != std::string::npos) t = t.substr(0, colon);
  return std::string(Trim(t));
}

}  // namespace

std::string BuildGetParametersByPathBody(const GetParametersByPathRequest& req) {
  json body = json::object();
  // json keeps its keys sorted, so the text comes out as NextToken, Path, WithDecryption whatever
  // the order of these assignments.
  body["Path"] = req.Path;
  body["WithDecryption"] = req.WithDecryption;
  if (req.NextToken && !req.NextToken->empty()) body["NextToken"] = *req.NextToken;
  // Invalid UTF-8 in the path is replaced rather than thrown on.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool ParseGetParametersByPathResponse(const std::string& body,
                                      GetParametersByPathResponse& out,
                                      std::string& err) {
  // Clears what an earlier page left in a reused struct. After a failure `out` may hold the
  // entries read before the bad one, so callers must go by the return value.
  out = GetParametersByPathResponse{};
  const json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    err = "response is not a JSON object";
    return false;
  }
  if (auto it = doc.find("Parameters"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) {
      err = "member Parameters is not a list";
      return false;
    }
    out.Parameters.reserve(it->size());
    for (const json& entry : *it) {
      if (entry.is_null()) {
        // Keeps the place of a null entry, so indexes match those of the list received.
        out.Parameters.emplace_back(std::nullopt);
        continue;
      }
      if (!entry.is_object()) {
        err = "an entry of Parameters is not an object";
        return false;
      }
      Parameter p;
      if (!optionalString(entry, "Name", p.Name, err) ||
          !optionalString(entry, "Value", p.Value, err)) {
        return false;
      }
      out.Parameters.emplace_back(std::move(p));
    }
  }
  // An empty NextToken is kept as "" and not turned into nullopt; the body builder leaves out
  // both.
  return optionalString(doc, "NextToken", out.NextToken, err);
}

ServiceError ParseServiceError(const std::map<std::string, std::string>& headers,
                               const std::string& body,
                               const std::vector<std::string_view>& secrets) {
  ServiceError e;
  // The lookup is exact, so the map's header names must be in lower case.
  if (auto it = headers.find("x-amzn-requestid"); it != headers.end()) {
    e.RequestId = ForMessage(Redact(it->second, secrets), 128);
  }
  const json doc = json::parse(body, nullptr, false);
  if (!doc.is_discarded() && doc.is_object()) {
    if (auto t = doc.find("__type"); t != doc.end() && t->is_string()) {
      e.Type = shortType(t->get<std::string>());
    }
    // The first of these that holds a string wins; one of another type is passed over.
    for (const char* key : {"message", "Message", "errorMessage"}) {
      if (auto m = doc.find(key); m != doc.end() && m->is_string()) {
        e.Message = m->get<std::string>();
        break;
      }
    }
  }
  if (e.Type.empty()) {
    if (auto it = headers.find("x-amzn-errortype"); it != headers.end()) {
      e.Type = shortType(it->second);
    }
  }
  // Redacting comes before cutting: a secret cut in half at the limit would no longer match and
  // its first half would stay in the text.
  e.Type = ForMessage(Redact(e.Type, secrets), 128);
  e.Message = ForMessage(Redact(e.Message, secrets), 512);
  return e;
}

// `type` must already be in its short form, as it is compared whole.
bool IsRetryableError(long status, const std::string& type) {
  static constexpr const char* kThrottling[] = {
      "ThrottlingException", "Throttling", "ThrottledException",
      "TooManyRequestsException", "RequestLimitExceeded", "RequestThrottled",
      "RequestThrottledException", "ProvisionedThroughputExceededException",
      "SlowDown", "InternalServerError", "ServiceUnavailable"};
  if (status == 429 || status == 500 || status == 502 || status == 503 || status == 504) {
    return true;
  }
  for (const char* t : kThrottling) {
    if (type == t) return true;
  }
  return false;
}

}  // namespace ov::config::ssm
