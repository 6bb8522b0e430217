/*
 * Works out which URL a service request goes to and which region signs it. ResolveServiceEndpoint
 * looks for a configured URL first and otherwise builds the AWS host name from service and region.
 * Both kinds pass through ParseEndpointUrl, which validates the text and derives the host, Host
 * header and final URL. The signing region is set by the resolver after parsing, because parsing
 * resets the whole result.
 */
#include "config/ssm/endpoint.h"

#include <arpa/inet.h>

#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

// The percent sign isn't in the set, so encoded characters are refused, as are inner "." and ".."
// segments.
bool validPath(const std::string& p) {
  for (unsigned char c : p) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                    c == '~' || c == '/';
    if (!ok) return false;
  }
  return p.find("/./") == std::string::npos && p.find("/../") == std::string::npos;
}

bool validPort(std::string_view p) {
  // Five digits at most keep the sum below 100000, so it can't overflow before the range check.
  if (p.empty() || p.size() > 5) return false;
  int v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return v > 0 && v <= 65535;
}

bool validHostName(std::string_view h) {
  if (h.empty() || h.size() > 253) return false;
  for (unsigned char c : h) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Expects an IPv6 address without brackets. Names aren't looked up: apart from "localhost", only
// literal addresses count.
bool IsLoopbackHost(const std::string& host) {
  if (ToLower(host) == "localhost") return true;
  in_addr a4{};
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1) {
    return (ntohl(a4.s_addr) >> 24) == 127;
  }
  in6_addr a6{};
  return inet_pton(AF_INET6, host.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
}

bool ParseEndpointUrl(const std::string& url, Endpoint& out, std::string& err) {
  // Error messages quote this shortened form, not the raw URL.
  std::string shown(1, '"');
  shown.append(ForMessage(url, 256)).push_back('"');
  // Clears results of an earlier call. After a failure `out` may be partly filled, so use it only
  // on success.
  out = Endpoint{};
  const auto sep = url.find("://");
  if (sep == std::string::npos) {
    err = "endpoint URL " + shown + " is not an absolute http or https URL";
    return false;
  }
  out.Scheme = ToLower(url.substr(0, sep));
  if (out.Scheme != "https" && out.Scheme != "http") {
    err = "endpoint URL " + shown + " must use https";
    return false;
  }
  std::string rest = url.substr(sep + 3);
  // Refused before the split, so an "@" can't make the text in front of it pass for the host.
  if (rest.find_first_of("?#@") != std::string::npos) {
    err = "endpoint URL " + shown + " must not hold user information, a query or a fragment";
    return false;
  }
  const auto slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  if (slash != std::string::npos) out.Path = rest.substr(slash);
  std::string port;
  if (!authority.empty() && authority[0] == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) {
      err = "endpoint URL " + shown + " has an unclosed IPv6 address";
      return false;
    }
    // Stored without brackets, the form inet_pton and IsLoopbackHost need; they are put back when
    // the URL is built.
    out.Host = authority.substr(1, close - 1);
    const std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') {
        err = "endpoint URL " + shown + " has a malformed host";
        return false;
      }
      port = after.substr(1);
    }
    in6_addr a6{};
    if (inet_pton(AF_INET6, out.Host.c_str(), &a6) != 1) {
      err = "endpoint URL " + shown + " has a malformed IPv6 address";
      return false;
    }
  } else {
    const auto colon = authority.find(':');
    out.Host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
    if (!validHostName(out.Host)) {
      err = "endpoint URL " + shown + " has a malformed host";
      return false;
    }
  }
  // The second test catches "host:", where the port is empty but a colon was written. An empty
  // authority was already refused with the host, so back() has a character to read.
  if (!port.empty() || authority.back() == ':') {
    if (!validPort(port)) {
      err = "endpoint URL " + shown + " has a malformed port";
      return false;
    }
  }
  if (!validPath(out.Path)) {
    err = "endpoint URL " + shown + " has a path with characters that are not allowed";
    return false;
  }
  if (out.Scheme == "http" && !IsLoopbackHost(out.Host)) {
    err = "endpoint URL " + shown + " must use https (plain http is accepted only for loopback hosts)";
    return false;
  }
  const bool default_port = port.empty() || (out.Scheme == "https" && port == "443") ||
                            (out.Scheme == "http" && port == "80");
  const std::string host_part =
      out.Host.find(':') != std::string::npos ? "[" + out.Host + "]" : out.Host;
  out.HostHeader = default_port ? host_part : host_part + ":" + port;
  out.Url = out.Scheme + "://" + host_part + (port.empty() ? "" : ":" + port) + out.Path;
  return true;
}

namespace {

// Regions whose sts requests went to the global endpoint before regional
// endpoints became the default.
bool servedByGlobalSts(const std::string& region) {
  static constexpr const char* kRegions[] = {
      "ap-northeast-1", "ap-south-1", "ap-southeast-1", "ap-southeast-2", "aws-global",
      "ca-central-1",   "eu-central-1", "eu-north-1",   "eu-west-1",      "eu-west-2",
      "eu-west-3",      "sa-east-1",  "us-east-1",      "us-east-2",      "us-west-1",
      "us-west-2"};
  for (const char* r : kRegions) {
    if (region == r) return true;
  }
  return false;
}

// An environment variable, else the selected profile's setting.
std::optional<std::string> envOrProfile(const EnvLookup& env, const SharedConfig& shared,
                                        const char* var, const char* key) {
  if (auto v = EnvValue(env, var)) return v;
  return ProfileSetting(shared, key);
}

std::string profileWhere(const SharedConfig& shared) {
  return "profile \"" + ForMessage(shared.Profile, 128) + "\"";
}

}  // namespace

// A URL set for the service beats a general one, and at each of these two levels the environment
// beats the profile. A services section without a usable entry falls through to the general
// settings.
bool ResolveServiceEndpoint(const EnvLookup& env, const SharedConfig& shared,
                            const std::string& service, const std::string& region,
                            Endpoint& out, std::string& err) {
  const auto ignore = envOrProfile(env, shared, "AWS_IGNORE_CONFIGURED_ENDPOINT_URLS",
                                   "ignore_configured_endpoint_urls");
  // Only "true", in any case and with outer blanks trimmed, turns configured URLs off.
  if (!ignore || ToLower(Trim(*ignore)) != "true") {
    std::string service_var = "AWS_ENDPOINT_URL_" + service;
    // Builds the variable name in capitals: "ssm" gives AWS_ENDPOINT_URL_SSM.
    for (char& c : service_var) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    std::optional<std::string> url;
    std::string where;
    if ((url = EnvValue(env, service_var))) {
      where = service_var;
    } else if (auto name = ProfileSetting(shared, "services")) {
      if (auto sec = ServicesSection(shared, *name)) {
        auto it = sec->find(service + ".endpoint_url");
        if (it != sec->end() && !it->second.empty()) {
          url = it->second;
          where = service + " endpoint_url in services section \"" + ForMessage(*name, 128) +
                  "\" of " + shared.ConfigPath;
        }
      }
    }
    if (!url && (url = EnvValue(env, "AWS_ENDPOINT_URL"))) where = "AWS_ENDPOINT_URL";
    if (!url && (url = ProfileSetting(shared, "endpoint_url"))) {
      where = "endpoint_url of " + profileWhere(shared);
    }
    if (url) {
      // A malformed configured URL ends the call with an error that names its origin; there is no
      // fallback to the AWS host.
      if (!ParseEndpointUrl(*url, out, err)) {
        err += " (from " + where + ")";
        return false;
      }
      // A custom host says nothing about the region, so the requested one signs.
      out.SigningRegion = region;
      return true;
    }
  }
  const char* suffix = StartsWith(region, "cn-") ? "amazonaws.com.cn" : "amazonaws.com";
  if (service == "sts") {
    const auto mode = envOrProfile(env, shared, "AWS_STS_REGIONAL_ENDPOINTS",
                                   "sts_regional_endpoints");
    // Legacy mode affects only the listed regions; others continue to the regional host below.
    if (mode && ToLower(Trim(*mode)) == "legacy" && servedByGlobalSts(region)) {
      if (!ParseEndpointUrl("https://sts.amazonaws.com/", out, err)) return false;
      // The global host is signed for us-east-1, whichever region was asked for.
      out.SigningRegion = "us-east-1";
      return true;
    }
  }
  // The single sign-on portal has a host name of its own.
  const std::string host = service == "sso" ? "portal.sso" : service;
  if (!ParseEndpointUrl("https://" + host + "." + region + "." + suffix + "/", out, err)) {
    return false;
  }
  out.SigningRegion = region;
  return true;
}

bool ResolveEndpoint(const EnvLookup& env, const std::string& region,
                     Endpoint& out, std::string& err) {
  // The empty SharedConfig means that no profile settings are passed on, only the environment.
  return ResolveServiceEndpoint(env, SharedConfig{}, "ssm", region, out, err);
}

}  // namespace ov::config::ssm
