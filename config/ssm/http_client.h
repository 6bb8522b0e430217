#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::config::ssm {

struct HttpRequest {
  std::string Method = "GET";
  std::string Url;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  long ConnectTimeoutMs = 1000;
  long TimeoutMs = 5000;
  std::optional<std::string> CaBundle;  // absent: the system trust store
  std::size_t MaxResponseBytes = 1 << 20;
};

struct HttpResponse {
  long Status = 0;
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string Body;
};

// What a transport failure was, so callers can word it and decide on retries.
enum class HttpFailure { None, Timeout, Connect, Tls, TooLarge, Other };

struct HttpError {
  HttpFailure Kind = HttpFailure::None;
  std::string Message;  // never holds request headers or bodies
};

// Sends one request and waits for the whole response. Returns false on a
// transport failure; any HTTP status counts as success here. Redirects are
// not followed and only http and https are spoken.
using HttpSend =
    std::function<bool(const HttpRequest&, HttpResponse&, HttpError&)>;

// The libcurl transport, with certificate and host name verification on.
HttpSend CurlHttpSend();

}  // namespace ov::config::ssm
