#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/ssm/credentials.h"

namespace ov::config::ssm {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The parts of an HTTP request that Signature Version 4 covers. Every header
// in `Headers` is signed; the caller sends exactly these headers plus the
// Authorization header returned by SignV4.
struct SigningRequest {
  std::string Method;
  std::string CanonicalUri = "/";  // already in canonical (encoded) form
  std::string CanonicalQuery;      // already in canonical form, see below
  HeaderList Headers;
  std::string Payload;
};

struct SigningScope {
  std::string Region;
  std::string Service;
  std::time_t Time = 0;
};

struct SigningResult {
  std::string CanonicalRequest;
  std::string StringToSign;
  std::string SignedHeaders;
  std::string Signature;      // hexadecimal
  std::string Authorization;  // value of the Authorization header
};

// Percent-encodes everything but the RFC 3986 unreserved characters; '/' is
// kept when `keep_slash` is true.
std::string UriEncode(std::string_view s, bool keep_slash);

// Canonical query string of decoded name/value pairs: each side encoded,
// pairs sorted by name then value, joined by '&'.
std::string CanonicalQueryString(
    std::vector<std::pair<std::string, std::string>> params);

// "YYYYMMDDTHHMMSSZ" in UTC.
std::string AmzDate(std::time_t t);

SigningResult SignV4(const SigningRequest& req, const Credentials& creds,
                     const SigningScope& scope);

}  // namespace ov::config::ssm
