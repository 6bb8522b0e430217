#include "engine/query_id.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/md5_lanes.h"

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

namespace {

// The first eight bytes, big-endian.
uint64_t idOfValue(const Md5Value& value) {
  uint64_t id;
  std::memcpy(&id, value.data(), sizeof id);
  return std::endian::native == std::endian::big ? id : __builtin_bswap64(id);
}

}  // namespace

void queryIdsOf(std::span<const std::string_view> digests, uint64_t* ids) {
  // A few hundred values at a time on the stack: the lanes run empty only
  // at the end of each piece, which costs little against a piece's work.
  constexpr size_t kPiece = 256;
  Md5Value values[kPiece];
  for (size_t from = 0; from < digests.size(); from += kPiece) {
    const size_t n = std::min(kPiece, digests.size() - from);
    md5Many(digests.subspan(from, n), values);
    for (size_t i = 0; i < n; ++i) ids[from + i] = idOfValue(values[i]);
  }
}

}  // namespace ov::engine
