/*
 * Builds the form body of an STS operation, posts it and turns the XML answer into credentials or
 * a one-line error. Both public calls end in call(), which resolves the endpoint, signs when it is
 * given a signer, sends through ctx.Http and repeats failures that may pass. A 200 answer goes to
 * ParseStsCredentials, another status to ParseStsError, whose code helps decide on a retry.
 * Nothing is kept between calls: clock, sleep and transport come from the ChainContext, and `out`
 * is written on success only.
 */
#include "config/ssm/sts_client.h"

#include <pugixml.hpp>

#include "config/ssm/endpoint.h"
#include "config/ssm/sigv4.h"
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

constexpr const char* kApiVersion = "2011-06-15";
constexpr const char* kFormContentType = "application/x-www-form-urlencoded; charset=utf-8";
constexpr int kMaxAttempts = 3;
constexpr long kBackoffMs = 200;
constexpr std::size_t kMaxResponseBytes = 256 * 1024;

// The separator depends on the body being non-empty, so the first parameter gets none. Only the
// value is encoded, so `name` must need no escaping; "role/a b+c" becomes "role%2Fa%20b%2Bc".
void addParam(std::string& body, const char* name, const std::string& value) {
  if (!body.empty()) body.push_back('&');
  body += name;
  body.push_back('=');
  body += UriEncode(value, false);
}

// A missing child is a null node in pugixml and its value is "", so absent, empty and blank
// elements all come back as an empty string.
std::string childText(const pugi::xml_node& node, const char* name) {
  return std::string(Trim(node.child(name).child_value()));
}

bool loadXml(std::string_view xml, pugi::xml_document& doc) {
  // The default parse options leave DOCTYPE declarations unread, so no
  // entity of the answer is ever expanded.
  return doc.load_buffer(xml.data(), xml.size(), pugi::parse_default).status == pugi::status_ok;
}

// The code counts as well as the status, because throttling can arrive as a 400. A 403 with
// AccessDenied matches nothing here and is final.
bool retryable(long status, const std::string& code) {
  return status >= 500 || code == "Throttling" || code == "ThrottlingException" ||
         code == "RequestLimitExceeded" || code == "IDPCommunicationError";
}

// One STS call. `signer` is null for the unsigned web-identity exchange.
bool call(const ChainContext& ctx, std::string_view action, const std::string& body,
          const Credentials* signer, const std::string& role_arn, Credentials& out,
          std::string& err) {
  const std::string what =
      "sts " + std::string(action) + " for role \"" + ForMessage(role_arn, 256) + "\"";
  if (ctx.Region.empty()) {
    err = what + ": no AWS region to call STS in";
    return false;
  }
  // The source credentials travel in headers: a control byte would break
  // the request or smuggle a header into it.
  if (signer != nullptr) {
    for (const std::string* field :
         {&signer->AccessKeyId, &signer->SecretAccessKey, &signer->SessionToken}) {
      // Read as unsigned char, since bytes from 0x80 up could be negative as plain char and would
      // then pass for control characters.
      for (unsigned char c : *field) {
        if (c < 0x20 || c == 0x7f) {
          err = what + ": the source credentials from " + signer->Source +
                " hold a control character";
          return false;
        }
      }
    }
  }
  Endpoint ep;
  if (!ResolveServiceEndpoint(ctx.Env, ctx.Shared, "sts", ctx.Region, ep, err)) {
    err = what + ": " + err;
    return false;
  }
  // The loop ends only by a return. With three attempts the waits are 200 ms and then 400 ms; a
  // failure on the last attempt falls through to the error text.
  for (int attempt = 1;; ++attempt) {
    const bool last = attempt >= kMaxAttempts;
    // The clock is read again for each attempt, so a retry is signed with a current date.
    const std::time_t now = ctx.Now ? ctx.Now() : std::time(nullptr);
    HttpRequest req;
    req.Method = "POST";
    req.Url = ep.Url;
    req.Body = body;
    req.Headers = {{"Content-Type", kFormContentType}, {"Host", ep.HostHeader}};
    if (signer != nullptr) {
      SigningRequest sreq;
      sreq.Method = "POST";
      sreq.CanonicalUri = ep.Path;
      sreq.Payload = body;
      sreq.Headers = req.Headers;
      sreq.Headers.emplace_back("X-Amz-Date", AmzDate(now));
      if (!signer->SessionToken.empty()) {
        sreq.Headers.emplace_back("X-Amz-Security-Token", signer->SessionToken);
      }
      // Signing comes after the date and token headers are added, so both are covered. X-Amz-Date
      // and the signing scope must use the same `now`, and the region is the endpoint's
      // SigningRegion, which need not be ctx.Region.
      const SigningResult sig = SignV4(sreq, *signer, {ep.SigningRegion, "sts", now});
      req.Headers = sreq.Headers;
      // Authorization holds the signature itself, so it joins the headers after signing.
      req.Headers.emplace_back("Authorization", sig.Authorization);
    }
    req.ConnectTimeoutMs = 3000;
    req.TimeoutMs = 10000;
    req.CaBundle = ctx.CaBundle;
    req.MaxResponseBytes = kMaxResponseBytes;

    HttpResponse resp;
    HttpError herr;
    if (!ctx.Http(req, resp, herr)) {
      // Other kinds of transport failure are reported at once, without a retry.
      const bool again = herr.Kind == HttpFailure::Timeout || herr.Kind == HttpFailure::Connect ||
                         herr.Kind == HttpFailure::Other;
      if (again && !last) {
        if (ctx.Sleep) ctx.Sleep(kBackoffMs * attempt);
        continue;
      }
      err = what + ": request to " + ep.Scheme + "://" + ep.HostHeader +
            (herr.Kind == HttpFailure::Timeout ? " timed out: " : " failed: ") + herr.Message;
      return false;
    }
    if (resp.Status == 200) {
      std::string perr;
      // A 200 with an unreadable body is final too; it is not sent again.
      if (!ParseStsCredentials(resp.Body, action, out, perr)) {
        err = what + ": malformed answer: " + perr;
        return false;
      }
      return true;
    }
    const StsError se = ParseStsError(resp.Body);
    if (retryable(resp.Status, se.Code) && !last) {
      if (ctx.Sleep) ctx.Sleep(kBackoffMs * attempt);
      continue;
    }
    // A body that is no STS error leaves Code empty, so a 503 answering "busy" reads "HTTP 503
    // (status code 503)".
    std::string m =
        se.Code.empty() ? "HTTP " + std::to_string(resp.Status) : ForMessage(se.Code, 128);
    if (!se.Message.empty()) m += ": " + ForMessage(se.Message, 512);
    m += " (status code " + std::to_string(resp.Status);
    if (!se.RequestId.empty()) m += ", request id " + ForMessage(se.RequestId, 128);
    m += ")";
    err = what + ": " + m;
    return false;
  }
}

}  // namespace

std::string BuildAssumeRoleBody(const AssumeRoleRequest& req) {
  std::string body;
  addParam(body, "Action", "AssumeRole");
  addParam(body, "Version", kApiVersion);
  addParam(body, "RoleArn", req.RoleArn);
  addParam(body, "RoleSessionName", req.RoleSessionName);
  // An unset option is left out of the body altogether rather than sent with an empty value.
  if (req.ExternalId) addParam(body, "ExternalId", *req.ExternalId);
  if (req.DurationSeconds) addParam(body, "DurationSeconds", std::to_string(*req.DurationSeconds));
  return body;
}

std::string BuildWebIdentityBody(const WebIdentityRequest& req) {
  std::string body;
  addParam(body, "Action", "AssumeRoleWithWebIdentity");
  addParam(body, "Version", kApiVersion);
  addParam(body, "RoleArn", req.RoleArn);
  addParam(body, "RoleSessionName", req.RoleSessionName);
  addParam(body, "WebIdentityToken", req.WebIdentityToken);
  return body;
}

bool ParseStsCredentials(std::string_view xml, std::string_view action, Credentials& out,
                         std::string& err) {
  pugi::xml_document doc;
  if (!loadXml(xml, doc)) {
    err = "not well-formed XML";
    return false;
  }
  const std::string response = std::string(action) + "Response";
  const std::string result = std::string(action) + "Result";
  // Lookups on a null node give null again, so one test after the chain covers all three levels.
  // The action is part of two element names, so an answer to the other operation is refused.
  const pugi::xml_node creds =
      doc.child(response.c_str()).child(result.c_str()).child("Credentials");
  if (!creds) {
    err = "no " + response + "/" + result + "/Credentials element";
    return false;
  }
  // Filled apart from `out`, so a failure below leaves the caller's credentials as they were.
  // Source stays unset here; the callers fill it in.
  Credentials c;
  c.AccessKeyId = childText(creds, "AccessKeyId");
  c.SecretAccessKey = childText(creds, "SecretAccessKey");
  c.SessionToken = childText(creds, "SessionToken");
  if (c.AccessKeyId.empty() || c.SecretAccessKey.empty() || c.SessionToken.empty()) {
    err = "Credentials lack AccessKeyId, SecretAccessKey or SessionToken";
    return false;
  }
  // An absent Expiration is accepted and stays unset, while one that is present but unreadable
  // fails the whole answer.
  const std::string expiration = childText(creds, "Expiration");
  if (!expiration.empty()) {
    std::time_t t = 0;
    if (!ParseIso8601Utc(expiration, t)) {
      err = "Expiration \"" + ForMessage(expiration, 64) + "\" is not an ISO 8601 UTC time";
      return false;
    }
    c.Expiration = t;
  }
  out = std::move(c);
  return true;
}

StsError ParseStsError(std::string_view xml) {
  StsError e;
  pugi::xml_document doc;
  if (!loadXml(xml, doc)) return e;
  const pugi::xml_node root = doc.child("ErrorResponse");
  if (!root) return e;
  e.Code = childText(root.child("Error"), "Code");
  e.Message = childText(root.child("Error"), "Message");
  e.RequestId = childText(root, "RequestId");
  return e;
}

bool StsAssumeRole(const ChainContext& ctx, const Credentials& source, const AssumeRoleRequest& req,
                   Credentials& out, std::string& err) {
  return call(ctx, "AssumeRole", BuildAssumeRoleBody(req), &source, req.RoleArn, out, err);
}

bool StsAssumeRoleWithWebIdentity(const ChainContext& ctx, const WebIdentityRequest& req,
                                  Credentials& out, std::string& err) {
  return call(ctx, "AssumeRoleWithWebIdentity", BuildWebIdentityBody(req), nullptr, req.RoleArn,
              out, err);
}

}  // namespace ov::config::ssm
