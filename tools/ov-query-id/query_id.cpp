/*
 * Turns a digest into a 64-bit ID, the first eight bytes of its MD5 value, reusing one OpenSSL
 * context and one fetched algorithm across calls. Because calls share that context, a hasher must
 * not be used by two threads at once.
 */
#include "tools/ov-query-id/query_id.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ov::tool {

QueryIdHasher::QueryIdHasher()
    : ctx_(EVP_MD_CTX_new()), md_(EVP_MD_fetch(nullptr, "MD5", nullptr)) {}

QueryIdHasher::~QueryIdHasher() {
  EVP_MD_CTX_free(ctx_);
  EVP_MD_free(md_);
}

uint64_t QueryIdHasher::operator()(std::string_view digest) {
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok() || EVP_DigestInit_ex(ctx_, md_, nullptr) != 1 ||
      EVP_DigestUpdate(ctx_, digest.data(), digest.size()) != 1 ||
      EVP_DigestFinal_ex(ctx_, value, &length) != 1 || length < 8) {
    throw std::runtime_error("MD5 computation failed");
  }
  uint64_t id = 0;
  // The first byte ends up highest whatever the machine's byte order: d4 1d 8c d9 8f 00 b2 04
  // gives 0xd41d8cd98f00b204.
  for (int i = 0; i < 8; ++i) id = (id << 8) | value[i];
  return id;
}

}  // namespace ov::tool
