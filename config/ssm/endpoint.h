#pragma once

#include <string>

#include "config/ssm/aws_env.h"
#include "config/ssm/shared_config.h"

namespace ov::config::ssm {

// Where requests go. `Url` is what the transport connects to, `HostHeader`
// the Host header value that is signed, `Path` the signed request path.
struct Endpoint {
  std::string Url;
  std::string Scheme;
  std::string Host;  // without brackets for IPv6 literals
  std::string HostHeader;
  std::string Path = "/";
  std::string SigningRegion;  // set by ResolveServiceEndpoint
};

// Splits an absolute http(s) URL without user information, query or
// fragment. Plain http is accepted only for loopback hosts, so that the
// session token never travels unencrypted over a network.
bool ParseEndpointUrl(const std::string& url, Endpoint& out, std::string& err);

// The endpoint of `service` ("ssm", "sts" or "sso"), in the order of the AWS tools:
// AWS_ENDPOINT_URL_<SERVICE>, `endpoint_url` under the service in the
// profile's services section, AWS_ENDPOINT_URL, the profile's
// `endpoint_url`. All four are skipped when AWS_IGNORE_CONFIGURED_ENDPOINT_URLS
// (or, when that is unset, the profile's ignore_configured_endpoint_urls) is
// true. Then the regional endpoint; for sts the global one instead when
// AWS_STS_REGIONAL_ENDPOINTS (else the profile's sts_regional_endpoints) is
// "legacy" and the region is one the global endpoint has always served.
bool ResolveServiceEndpoint(const EnvLookup& env, const SharedConfig& shared,
                            const std::string& service, const std::string& region,
                            Endpoint& out, std::string& err);

// The ssm endpoint from the environment alone (no shared files).
bool ResolveEndpoint(const EnvLookup& env, const std::string& region,
                     Endpoint& out, std::string& err);

// True for localhost, 127.0.0.0/8 and ::1.
bool IsLoopbackHost(const std::string& host);

}  // namespace ov::config::ssm
