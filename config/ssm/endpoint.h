#pragma once

#include <string>

#include "config/ssm/aws_env.h"

namespace ov::config::ssm {

// Where requests go. `Url` is what the transport connects to, `HostHeader`
// the Host header value that is signed, `Path` the signed request path.
struct Endpoint {
  std::string Url;
  std::string Scheme;
  std::string Host;  // without brackets for IPv6 literals
  std::string HostHeader;
  std::string Path = "/";
};

// Splits an absolute http(s) URL without user information, query or
// fragment. Plain http is accepted only for loopback hosts, so that the
// session token never travels unencrypted over a network.
bool ParseEndpointUrl(const std::string& url, Endpoint& out, std::string& err);

// AWS_ENDPOINT_URL_SSM, then AWS_ENDPOINT_URL (both skipped when
// AWS_IGNORE_CONFIGURED_ENDPOINT_URLS is true), then the regional endpoint.
bool ResolveEndpoint(const EnvLookup& env, const std::string& region,
                     Endpoint& out, std::string& err);

// True for localhost, 127.0.0.0/8 and ::1.
bool IsLoopbackHost(const std::string& host);

}  // namespace ov::config::ssm
