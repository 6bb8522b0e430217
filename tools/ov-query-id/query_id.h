#pragma once

#include <cstdint>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_md_st EVP_MD;

namespace ov::tool {

// Computes query IDs: the first eight bytes of the MD5 value of a digest,
// read as a big-endian unsigned number. Holds one hashing context that is
// reused for every digest.
class QueryIdHasher {
 public:
  QueryIdHasher();
  ~QueryIdHasher();
  QueryIdHasher(const QueryIdHasher&) = delete;
  QueryIdHasher& operator=(const QueryIdHasher&) = delete;

  // False when the hashing context could not be set up.
  bool ok() const { return ctx_ != nullptr && md_ != nullptr; }

  // The query ID of the digest bytes, hashed exactly as given.
  uint64_t operator()(std::string_view digest);

 private:
  EVP_MD_CTX* ctx_ = nullptr;
  EVP_MD* md_ = nullptr;
};

}  // namespace ov::tool
