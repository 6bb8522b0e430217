#pragma once

// libcurl, loaded when the first transfer needs it. Most runs never talk to
// the parameter store; loading libcurl (and the TLS, Kerberos, LDAP and SSH
// libraries it pulls in) only then keeps their start-up work and memory out
// of every other run.

#include <curl/curl.h>

#include <string>

namespace ov::config::ssm {

// The libcurl entry points this program uses.
struct CurlApi {
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_free) free = nullptr;
};

// The loaded library's entry points, or null with error set to why it could
// not be loaded. The library is loaded once and stays loaded; the table never
// changes afterwards.
const CurlApi* Curl(std::string& error);

}  // namespace ov::config::ssm
