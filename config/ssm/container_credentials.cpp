// Credentials from the container credentials endpoint.
#include <fstream>
#include <memory>
#include <sstream>

#include "config/ssm/credential_chain.h"
#include "config/ssm/curl_api.h"
#include "config/ssm/endpoint.h"
#include "config/ssm/redact.h"
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

constexpr const char* kContainerHost = "http://169.254.170.2";

// Frees a URL handle through the same function table that created it, so the table pointer travels
// with the deleter. unique_ptr skips the call for a null handle.
struct UrlFree {
  const CurlApi* api;
  void operator()(CURLU* u) const { api->url_cleanup(u); }
};

// Scheme and host of an absolute URL, by libcurl's own URL parser.
bool urlParts(const std::string& url, std::string& scheme, std::string& host) {
  std::string loadError;
  const CurlApi* api = Curl(loadError);
  if (api == nullptr) return false;
  std::unique_ptr<CURLU, UrlFree> u(api->url(), UrlFree{api});
  if (!u || api->url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* s = nullptr;
  char* h = nullptr;
  // If the scheme cannot be read, the host is not asked for and h stays null; curl_free accepts
  // null, so both pointers can be freed on either outcome.
  const bool ok = api->url_get(u.get(), CURLUPART_SCHEME, &s, 0) == CURLUE_OK &&
                  api->url_get(u.get(), CURLUPART_HOST, &h, 0) == CURLUE_OK;
  if (ok) {
    scheme = ToLower(s);
    host = h;
    // libcurl returns an IPv6 host in its brackets. They are removed so that "[::1]" becomes
    // "::1", the bare form that allowedFullUri compares with.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
  }
  api->free(s);
  api->free(h);
  return ok;
}

// A full URI must be https, or plain http to a loopback address or to one of
// the link-local addresses that container agents listen on.
bool allowedFullUri(const std::string& url, std::string& why) {
  std::string scheme, host;
  std::string loadError;
  // urlParts returns false both when libcurl is unavailable and when the URL is bad. Asking for
  // the library first keeps the two messages apart.
  if (Curl(loadError) == nullptr) {
    why = "cannot be checked: " + loadError;
    return false;
  }
  if (!urlParts(url, scheme, host)) {
    why = "is not a valid URL";
    return false;
  }
  if (scheme == "https") return true;
  if (scheme != "http") {
    why = "must use http or https";
    return false;
  }
  if (IsLoopbackHost(host) || host == "169.254.170.2" || host == "169.254.170.23" ||
      ToLower(host) == "fd00:ec2::23") {
    return true;
  }
  why = "uses plain http to a host that is neither loopback nor a container agent";
  return false;
}

// The authorization token: from AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE if
// set, else AWS_CONTAINER_AUTHORIZATION_TOKEN.
bool authToken(const ChainContext& ctx, std::string& token, std::string& err) {
  token.clear();
  if (auto path = EnvValue(ctx.Env, "AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE")) {
    // The file is opened again on each call, so a token replaced on disk is picked up. An empty
    // file also takes the error path, since streaming zero characters sets failbit.
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) {
      err = "cannot read AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE " + ForMessage(*path, 256);
      return false;
    }
    token = std::string(Trim(text.str()));
  } else if (auto t = EnvValue(ctx.Env, "AWS_CONTAINER_AUTHORIZATION_TOKEN")) {
    token = *t;
  }
  // The token becomes a header value as it stands, and a line break inside it would start another
  // header.
  if (token.find_first_of("\r\n") != std::string::npos) {
    err = "container authorization token holds a line break";
    return false;
  }
  return true;
}

}  // namespace

// The relative URI wins when both variables are set. Only the absence of both gives Skipped; once
// one is set, a bad URI, token, request, status or body gives Failed, which ends the chain instead
// of moving on to the next source.
SourceResult ContainerCredentials(const ChainContext& ctx, Credentials& out) {
  std::string url;
  std::string shown;  // how the endpoint is named in messages
  if (auto rel = EnvValue(ctx.Env, "AWS_CONTAINER_CREDENTIALS_RELATIVE_URI")) {
    // EnvValue never returns an empty string, so front() has a character to read. The slash is
    // needed because the value is appended directly to the host: "0/x" would turn the host's final
    // 2 into 20.
    if (rel->front() != '/' || rel->find_first_of("\r\n ") != std::string::npos) {
      return {SourceResult::Failed, "AWS_CONTAINER_CREDENTIALS_RELATIVE_URI must be a path starting with '/'"};
    }
    url = kContainerHost + *rel;
    shown = std::string("container credentials endpoint ") + kContainerHost +
            " (AWS_CONTAINER_CREDENTIALS_RELATIVE_URI)";
  } else if (auto full = EnvValue(ctx.Env, "AWS_CONTAINER_CREDENTIALS_FULL_URI")) {
    std::string why;
    if (!allowedFullUri(*full, why)) {
      return {SourceResult::Failed, "AWS_CONTAINER_CREDENTIALS_FULL_URI " + why};
    }
    url = *full;
    shown = "container credentials endpoint (AWS_CONTAINER_CREDENTIALS_FULL_URI)";
  } else {
    return {SourceResult::Skipped,
            "AWS_CONTAINER_CREDENTIALS_RELATIVE_URI and AWS_CONTAINER_CREDENTIALS_FULL_URI not set"};
  }

  HttpRequest req;
  req.Url = url;
  req.ConnectTimeoutMs = 1000;
  req.TimeoutMs = 2000;
  req.Headers.emplace_back("Accept", "application/json");
  std::string token, err;
  if (!authToken(ctx, token, err)) return {SourceResult::Failed, err};
  // With no token configured the request goes out without an Authorization header.
  if (!token.empty()) req.Headers.emplace_back("Authorization", token);
  if (auto ca = EnvValue(ctx.Env, "AWS_CA_BUNDLE")) req.CaBundle = *ca;

  HttpResponse resp;
  HttpError herr;
  if (!ctx.Http(req, resp, herr)) {
    return {SourceResult::Failed,
            shown + (herr.Kind == HttpFailure::Timeout ? " timed out: " : " failed: ") + herr.Message};
  }
  if (resp.Status != 200) {
    return {SourceResult::Failed, shown + " answered HTTP " + std::to_string(resp.Status)};
  }
  if (!ParseCredentialsJson(resp.Body, out, err)) {
    // The parser's error is built from the endpoint's answer, so the token is redacted from it
    // before it reaches a message.
    return {SourceResult::Failed, shown + ": " + Redact(err, {token})};
  }
  out.Source = "container credentials endpoint";
  return {SourceResult::Found, ""};
}

}  // namespace ov::config::ssm
