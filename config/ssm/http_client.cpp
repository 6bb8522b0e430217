/*
 * Performs one blocking HTTP exchange through libcurl, whose functions are reached through the
 * table that Curl() hands out. `send` builds the header list and the options, then runs the
 * transfer, during which onHeader and onBody fill the response through a shared Sink. When the
 * transfer fails, the Sink's flag is looked at first and classify sorts what remains. Each call
 * uses its own handle, so no option carries over to the next request.
 */
#include "config/ssm/http_client.h"

#include <memory>

#include "config/ssm/curl_api.h"
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

struct CurlFree {
  const CurlApi* api;
  void operator()(CURL* c) const { api->easy_cleanup(c); }
};
struct SlistFree {
  const CurlApi* api;
  void operator()(curl_slist* l) const { api->slist_free_all(l); }
};

// Handed to both callbacks as their user pointer. `too_large` lets `send` tell an oversized body
// from other write errors, since libcurl itself reports just a failed write.
struct Sink {
  HttpResponse* resp;
  std::size_t limit;
  bool too_large = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t len = size * n;
  // A body of exactly `limit` bytes still passes. The check comes before the append, so with 10
  // bytes allowed and 8 held, a chunk of 3 is refused whole.
  if (sink->resp->Body.size() + len > sink->limit) {
    sink->too_large = true;
    return 0;  // makes libcurl stop with a write error
  }
  sink->resp->Body.append(data, len);
  return len;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t len = size * n;
  std::string_view line(data, len);
  if (StartsWith(line, "HTTP/")) {
    sink->resp->Headers.clear();  // a new response (after 100 Continue)
    return len;
  }
  // The blank line that ends the headers has no colon and is passed over. A name that occurs twice
  // keeps its last value.
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    sink->resp->Headers[ToLower(Trim(line.substr(0, colon)))] =
        std::string(Trim(line.substr(colon + 1)));
  }
  return len;
}

HttpFailure classify(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::Timeout;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpFailure::Connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return HttpFailure::Tls;
    default:
      return HttpFailure::Other;
  }
}

bool send(const HttpRequest& req, HttpResponse& resp, HttpError& err) {
  resp = HttpResponse{};
  err = HttpError{};
  std::string loadError;
  const CurlApi* api = Curl(loadError);
  if (api == nullptr) {
    err = {HttpFailure::Other, loadError};
    return false;
  }
  std::unique_ptr<CURL, CurlFree> curl(api->easy_init(), CurlFree{api});
  if (!curl) {
    err = {HttpFailure::Other, "cannot initialise libcurl"};
    return false;
  }
  CURL* c = curl.get();
  std::unique_ptr<curl_slist, SlistFree> headers(nullptr, SlistFree{api});
  for (const auto& [name, value] : req.Headers) {
    const std::string line = name + ": " + value;
    curl_slist* next = api->slist_append(headers.get(), line.c_str());
    if (next == nullptr) {
      err = {HttpFailure::Other, "out of memory building request headers"};
      return false;
    }
    (void)headers.release();
    // Appending to a non-empty list returns the same head, so ownership is given up first; a plain
    // reset would free the list just extended.
    headers.reset(next);
  }
  // libcurl adds these unless told not to; the signed request has none.
  for (const char* drop : {"Expect:", "Accept:"}) {
    curl_slist* next = api->slist_append(headers.get(), drop);
    if (next == nullptr) {
      err = {HttpFailure::Other, "out of memory building request headers"};
      return false;
    }
    (void)headers.release();
    headers.reset(next);
  }
  Sink sink{&resp, req.MaxResponseBytes};
  char errbuf[CURL_ERROR_SIZE] = {0};
  api->easy_setopt(c, CURLOPT_URL, req.Url.c_str());
  api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  api->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (req.CaBundle) api->easy_setopt(c, CURLOPT_CAINFO, req.CaBundle->c_str());
  api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, req.ConnectTimeoutMs);
  api->easy_setopt(c, CURLOPT_TIMEOUT_MS, req.TimeoutMs);
  api->easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.Method.c_str());
  if (req.Method == "GET") {
    api->easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    // libcurl keeps this pointer without copying the data, so `req` has to outlive the transfer.
    // The explicit size lets the body contain zero bytes.
    api->easy_setopt(c, CURLOPT_POSTFIELDS, req.Body.data());
    api->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(req.Body.size()));
  }
  api->easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  api->easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  api->easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  api->easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  api->easy_setopt(c, CURLOPT_HEADERDATA, &sink);
  api->easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

  const CURLcode rc = api->easy_perform(c);
  if (rc != CURLE_OK) {
    if (sink.too_large) {
      err = {HttpFailure::TooLarge, "response larger than " +
                                        std::to_string(req.MaxResponseBytes) + " bytes"};
    } else {
      // The buffer holds the more specific text but can stay empty; then the general text for the
      // code is used.
      err = {classify(rc), ForMessage(errbuf[0] != '\0' ? errbuf : api->easy_strerror(rc))};
    }
    return false;
  }
  // Status stays 0 on the failure paths, though headers and part of a body may already be in
  // `resp`.
  api->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resp.Status);
  return true;
}

}  // namespace

HttpSend CurlHttpSend() { return send; }

}  // namespace ov::config::ssm
