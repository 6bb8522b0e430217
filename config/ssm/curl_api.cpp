#include "config/ssm/curl_api.h"

#include <dlfcn.h>

namespace ov::config::ssm {
namespace {

// The run-time name of libcurl's shared object (ABI version 4).
constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Fn>
bool bind(void* lib, const char* name, Fn& fn, std::string& missing) {
  fn = reinterpret_cast<Fn>(dlsym(lib, name));
  if (fn == nullptr && missing.empty()) missing = name;
  return fn != nullptr;
}

struct Loaded {
  CurlApi api;
  std::string error;  // empty when every entry point was found
};

Loaded load() {
  Loaded out;
  void* lib = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    out.error = std::string("cannot load libcurl: ") + (why != nullptr ? why : kLibraryName);
    return out;
  }
  CurlApi& a = out.api;
  std::string missing;
  bind(lib, "curl_easy_init", a.easy_init, missing);
  bind(lib, "curl_easy_cleanup", a.easy_cleanup, missing);
  bind(lib, "curl_easy_setopt", a.easy_setopt, missing);
  bind(lib, "curl_easy_perform", a.easy_perform, missing);
  bind(lib, "curl_easy_getinfo", a.easy_getinfo, missing);
  bind(lib, "curl_easy_strerror", a.easy_strerror, missing);
  bind(lib, "curl_slist_append", a.slist_append, missing);
  bind(lib, "curl_slist_free_all", a.slist_free_all, missing);
  bind(lib, "curl_url", a.url, missing);
  bind(lib, "curl_url_set", a.url_set, missing);
  bind(lib, "curl_url_get", a.url_get, missing);
  bind(lib, "curl_url_cleanup", a.url_cleanup, missing);
  bind(lib, "curl_free", a.free, missing);
  if (!missing.empty()) out.error = "cannot load libcurl: " + std::string(kLibraryName) + " has no " + missing;
  return out;
}

}  // namespace

const CurlApi* Curl(std::string& error) {
  // Loaded on first use; initialisation of a function-local static is
  // thread-safe, and the table is read-only from then on.
  static const Loaded loaded = load();
  if (!loaded.error.empty()) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.api;
}

}  // namespace ov::config::ssm
