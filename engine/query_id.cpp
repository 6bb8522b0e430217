#include "engine/query_id.h"

// OpenSSL 3 marks the low-level digest calls deprecated in favour of EVP;
// they stay part of its API and are used here on purpose (see query_id.h).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

namespace ov::engine {

uint64_t queryIdOf(std::string_view digest) {
  MD5_CTX ctx;
  unsigned char value[MD5_DIGEST_LENGTH];
  MD5_Init(&ctx);
  MD5_Update(&ctx, digest.data(), digest.size());
  MD5_Final(value, &ctx);
  uint64_t id = 0;
  for (int i = 0; i < 8; ++i) id = (id << 8) | value[i];
  return id;
}

}  // namespace ov::engine
