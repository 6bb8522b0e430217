// Credentials of the instance role, from the instance metadata service
// (IMDSv2: a session token is requested first and sent with every read).
#include "config/ssm/credential_chain.h"
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

constexpr const char* kDefaultEndpoint = "http://169.254.169.254";
constexpr const char* kDefaultEndpointV6 = "http://[fd00:ec2::254]";
constexpr const char* kRolePath = "/latest/meta-data/iam/security-credentials/";

std::string metadataEndpoint(const ChainContext& ctx) {
  std::string ep;
  if (auto e = EnvValue(ctx.Env, "AWS_EC2_METADATA_SERVICE_ENDPOINT")) {
    ep = *e;
  } else if (ToLower(EnvValue(ctx.Env, "AWS_EC2_METADATA_SERVICE_ENDPOINT_MODE").value_or("")) ==
             "ipv6") {
    ep = kDefaultEndpointV6;
  } else {
    ep = kDefaultEndpoint;
  }
  while (!ep.empty() && ep.back() == '/') ep.pop_back();
  return ep;
}

HttpRequest metadataRequest(const std::string& method, const std::string& url) {
  HttpRequest req;
  req.Method = method;
  req.Url = url;
  req.ConnectTimeoutMs = 1000;
  // This limit covers a whole request, so the three calls of a lookup wait about three seconds at
  // the longest.
  req.TimeoutMs = 1000;
  req.MaxResponseBytes = 64 * 1024;
  return req;
}

// One metadata call; on failure `why` tells what went wrong.
bool call(const ChainContext& ctx, const HttpRequest& req, HttpResponse& resp,
          const char* what, std::string& why) {
  HttpError herr;
  if (!ctx.Http(req, resp, herr)) {
    why = std::string(what) + (herr.Kind == HttpFailure::Timeout ? " timed out" : " failed") +
          ": " + herr.Message;
    return false;
  }
  // The transport reports any HTTP status as success, so a 401 or 404 has to be caught here.
  if (resp.Status != 200) {
    why = std::string(what) + " answered HTTP " + std::to_string(resp.Status);
    return false;
  }
  return true;
}

}  // namespace

// Makes three requests in order: a PUT for the session token, a GET for the role name, a GET for
// that role's keys. Trouble before a role name is known gives Skipped, as on a machine without the
// service; once a name has arrived, trouble gives Failed.
SourceResult InstanceCredentials(const ChainContext& ctx, Credentials& out) {
  if (EnvIsTrue(ctx.Env, "AWS_EC2_METADATA_DISABLED")) {
    return {SourceResult::Skipped, "instance metadata disabled by AWS_EC2_METADATA_DISABLED"};
  }
  const std::string ep = metadataEndpoint(ctx);
  const std::string shown = "instance metadata service " + ForMessage(ep, 256);
  std::string why;

  HttpRequest put = metadataRequest("PUT", ep + "/latest/api/token");
  put.Headers.emplace_back("X-aws-ec2-metadata-token-ttl-seconds", "21600");
  HttpResponse resp;
  if (!call(ctx, put, resp, "token request", why)) {
    return {SourceResult::Skipped, shown + ": " + why};
  }
  const std::string token(Trim(resp.Body));
  // The token is copied into a header of the next two requests, where a line break would split the
  // header line.
  if (token.empty() || token.find_first_of("\r\n") != std::string::npos) {
    return {SourceResult::Skipped, shown + ": malformed session token"};
  }
  const std::pair<std::string, std::string> token_header{"X-aws-ec2-metadata-token", token};

  HttpRequest list = metadataRequest("GET", ep + kRolePath);
  list.Headers.push_back(token_header);
  if (!call(ctx, list, resp, "role name request", why)) {
    return {SourceResult::Skipped, shown + ": " + why};
  }
  // Just the first line counts. Without a line break find gives npos, and substr then takes the
  // whole body.
  std::string role(Trim(resp.Body.substr(0, resp.Body.find('\n'))));
  if (role.empty()) return {SourceResult::Skipped, shown + ": no instance role"};
  // The name goes unescaped into the URL below. A slash or question mark would change the path
  // requested, so such a name ends in Failed first.
  for (char c : role) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || std::string_view("+=,.@_-").find(c) != std::string_view::npos;
    if (!ok) return {SourceResult::Failed, shown + ": malformed role name"};
  }

  HttpRequest get = metadataRequest("GET", ep + kRolePath + role);
  get.Headers.push_back(token_header);
  if (!call(ctx, get, resp, "credentials request", why)) {
    return {SourceResult::Failed, shown + ": " + why};
  }
  std::string err;
  if (!ParseCredentialsJson(resp.Body, out, err)) {
    return {SourceResult::Failed, shown + ": role credentials: " + err};
  }
  out.Source = "instance role";
  return {SourceResult::Found, ""};
}

}  // namespace ov::config::ssm
