// Credentials of a single sign-on (IAM Identity Center) profile: the access
// token that "aws sso login" left in ~/.aws/sso/cache is exchanged for the
// role's credentials at the SSO portal (GetRoleCredentials). This program
// never logs in itself: a missing or expired token is an error that says how
// to get a fresh one.
#include <openssl/evp.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "config/ssm/credential_chain.h"
#include "config/ssm/crypto.h"
#include "config/ssm/endpoint.h"
#include "config/ssm/sigv4.h"
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

constexpr std::size_t kMaxCacheBytes = 64 * 1024;

// Treats a key with an empty value like a missing one, so callers test for one condition only.
std::optional<std::string> get(const IniSection& sec, const char* key) {
  auto it = sec.find(key);
  if (it == sec.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

// Serves to find a file, not to protect anything: the AWS CLI names its token cache files by the
// SHA-1 of the cache key.
std::string sha1Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha1(), nullptr) != 1) return {};
  return HexEncode(std::string_view(reinterpret_cast<const char*>(md), len));
}

// The settings of one profile, from the profile itself or from the
// sso-session section it names.
struct SsoSettings {
  std::string StartUrl;
  std::string Region;
  std::string AccountId;
  std::string RoleName;
  // Must equal the string used at login, since cachedToken hashes it into the file name and one
  // differing character leads to another file.
  std::string CacheKey;  // the session name, or the start URL of the older form
};

// With sso_session set, start URL and region come from the session section alone, and values of
// the same name in the profile are ignored. Account and role are read from the profile in both
// forms.
bool readSettings(const ChainContext& ctx, const std::string& profile, const IniSection& sec,
                  SsoSettings& s, std::string& err) {
  std::optional<std::string> start, region;
  if (auto session = get(sec, "sso_session")) {
    auto it = ctx.Shared.ConfigFile.find("sso-session " + *session);
    if (it == ctx.Shared.ConfigFile.end()) {
      err = profile + " names sso_session \"" + ForMessage(*session, 128) +
            "\", which has no [sso-session] section in " + ctx.Shared.ConfigPath;
      return false;
    }
    start = get(it->second, "sso_start_url");
    region = get(it->second, "sso_region");
    s.CacheKey = *session;
  } else {
    start = get(sec, "sso_start_url");
    region = get(sec, "sso_region");
    if (start) s.CacheKey = *start;
  }
  const auto account = get(sec, "sso_account_id");
  const auto role = get(sec, "sso_role_name");
  if (!start || !region || !account || !role) {
    err = profile + " lacks one of sso_start_url, sso_region, sso_account_id, sso_role_name";
    return false;
  }
  s.StartUrl = *start;
  s.Region = *region;
  s.AccountId = *account;
  s.RoleName = *role;
  return true;
}

// The cached access token; fails when it is missing or expired.
bool cachedToken(const ChainContext& ctx, const std::string& profile, const SsoSettings& s,
                 std::string& token, std::string& err) {
  // Added only to errors that a new login can cure, so not to a missing HOME or a line break in
  // the token.
  const std::string login = "; run \"aws sso login --profile " + ForMessage(profile, 128) + "\"";
  auto home = EnvValue(ctx.Env, "HOME");
  if (!home) {
    err = "cannot find the single sign-on token cache: HOME is not set";
    return false;
  }
  const std::string path = *home + "/.aws/sso/cache/" + sha1Hex(s.CacheKey) + ".json";
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) {
    // One byte more than allowed: a read that fills all 65537 bytes proves the file is too long,
    // and it is then treated as unreadable instead of being parsed cut off.
    text.resize(kMaxCacheBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
  }
  // A file shorter than the buffer also puts the stream into a failed state, so the stream alone
  // says nothing. Only together with no bytes read does it mean a missing or empty file.
  if (!in && text.empty()) {
    err = "no single sign-on token cached in " + path + login;
    return false;
  }
  const auto doc = text.size() > kMaxCacheBytes ? nlohmann::json(nullptr)
                                                : nlohmann::json::parse(text, nullptr, false);
  // Gives an empty string for anything unusable, so broken JSON, a missing member and a wrong type
  // all end in the one check below.
  auto member = [&](const char* name) {
    if (!doc.is_object()) return std::string();
    auto it = doc.find(name);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  token = member("accessToken");
  std::string expires = member("expiresAt");
  // Older tools wrote the zone as "UTC".
  if (expires.size() > 3 && expires.compare(expires.size() - 3, 3, "UTC") == 0) {
    expires.replace(expires.size() - 3, 3, "Z");
  }
  std::time_t at = 0;
  if (token.empty() || !ParseIso8601Utc(expires, at)) {
    err = "the single sign-on token cache " + path + " is not readable" + login;
    return false;
  }
  const std::time_t now = ctx.Now ? ctx.Now() : std::time(nullptr);
  // A token that expires in this very second already counts as expired.
  if (at <= now) {
    err = "the single sign-on token in " + path + " has expired" + login;
    return false;
  }
  // The token is sent as a header value, where a line break would start a further header.
  if (token.find_first_of("\r\n") != std::string::npos) {
    err = "the single sign-on token in " + path + " holds a line break";
    return false;
  }
  return true;
}

}  // namespace

// Goes from settings to cached token, endpoint, request and answer, and stops at the first step
// that fails. `out` is written only just before Found, so a failure leaves the caller's
// credentials as they were.
SourceResult CredentialsFromSso(const ChainContext& ctx, const std::string& name,
                                const IniSection& sec, Credentials& out) {
  const std::string profile = "profile " + QuotedProfile(name);
  SsoSettings s;
  std::string err, token;
  // The order matters, because cachedToken needs the CacheKey that readSettings fills in. The
  // latter takes the quoted text for messages, the former the bare name, as it goes into a command
  // to type.
  if (!readSettings(ctx, profile, sec, s, err) || !cachedToken(ctx, name, s, token, err)) {
    return {SourceResult::Failed, err};
  }
  Endpoint ep;
  if (!ResolveServiceEndpoint(ctx.Env, ctx.Shared, "sso", s.Region, ep, err)) {
    return {SourceResult::Failed, "single sign-on for " + profile + ": " + err};
  }
  std::string base = ep.Url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  HttpRequest req;
  // Both values come from the configuration file and are encoded so that a "&" in one cannot add a
  // query parameter.
  req.Url = base + "/federation/credentials?account_id=" + UriEncode(s.AccountId, false) +
            "&role_name=" + UriEncode(s.RoleName, false);
  // This token is the only proof of identity sent; the request carries no signature.
  req.Headers = {{"x-amz-sso_bearer_token", token}};
  req.ConnectTimeoutMs = 3000;
  req.TimeoutMs = 10000;
  req.CaBundle = ctx.CaBundle;
  req.MaxResponseBytes = 64 * 1024;
  const std::string what = "single sign-on GetRoleCredentials for role \"" +
                           ForMessage(s.RoleName, 128) + "\" in account " +
                           ForMessage(s.AccountId, 32) + " (" + profile + ")";
  HttpResponse resp;
  HttpError herr;
  if (!ctx.Http(req, resp, herr)) {
    return {SourceResult::Failed, what + ": request to " + ep.Scheme + "://" + ep.HostHeader +
                                      " failed: " + herr.Message};
  }
  // A token can look valid by its cached date and still be refused, so this case gets the advice
  // to log in again.
  if (resp.Status == 401 || resp.Status == 403) {
    return {SourceResult::Failed, what + ": the portal refused the cached token (HTTP " +
                                      std::to_string(resp.Status) + "); run \"aws sso login " +
                                      "--profile " + ForMessage(name, 128) + "\""};
  }
  if (resp.Status != 200) {
    return {SourceResult::Failed, what + ": HTTP " + std::to_string(resp.Status)};
  }
  const auto doc = nlohmann::json::parse(resp.Body, nullptr, false);
  // doc.end() stands for "not found" when the answer is no object. `rc` points into `doc`, which
  // therefore has to stay alive as long as it is used.
  const auto rc = doc.is_object() ? doc.find("roleCredentials") : doc.end();
  auto text = [&](const char* key) {
    if (rc == doc.end() || !rc->is_object()) return std::string();
    auto it = rc->find(key);
    return it != rc->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  Credentials c{text("accessKeyId"), text("secretAccessKey"), text("sessionToken"), {}, ""};
  // Passing this check also proves that `rc` points to an object, since text() returns empty
  // strings otherwise; the accesses below rely on that.
  if (c.AccessKeyId.empty() || c.SecretAccessKey.empty()) {
    return {SourceResult::Failed, what + ": malformed answer"};
  }
  if (rc->contains("expiration") && (*rc)["expiration"].is_number_integer()) {
    // The portal counts in milliseconds: 1797339300000 becomes 1797339300. Without an integer
    // here, Expiration keeps its initial value.
    c.Expiration = static_cast<std::time_t>((*rc)["expiration"].get<long long>() / 1000);
  }
  c.Source = "single sign-on role \"" + ForMessage(s.RoleName, 128) + "\" of " + profile;
  out = std::move(c);
  return {SourceResult::Found, ""};
}

// One key is enough, even with an empty value, so a half-filled profile reaches readSettings and
// its error instead of being skipped. sso_region alone does not count.
bool HasSsoSettings(const IniSection& sec) {
  for (const char* key : {"sso_session", "sso_start_url", "sso_account_id", "sso_role_name"}) {
    if (sec.count(key)) return true;
  }
  return false;
}

SourceResult SsoCredentials(const ChainContext& ctx, Credentials& out) {
  auto sec = MergedProfile(ctx.Shared, ctx.Shared.Profile);
  // Skipped means that the profile does not ask for single sign-on; once it does, any problem is
  // reported as Failed.
  if (!sec || !HasSsoSettings(*sec)) return {SourceResult::Skipped, ""};
  return CredentialsFromSso(ctx, ctx.Shared.Profile, *sec, out);
}

}  // namespace ov::config::ssm
