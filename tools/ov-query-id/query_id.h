#pragma once

#include <cstdint>
#include <string_view>

namespace ov::tool {

// Computes query IDs: the first eight bytes of the MD5 value of a digest,
// read as a big-endian unsigned number.
//
// The hash runs through OpenSSL's low-level MD5 calls, not EVP: OpenSSL 3's
// EVP digest set-up costs about as much as hashing a short digest (measured
// with callgrind on 80-byte inputs: 2,160 instructions per hash through one
// reused EVP context, 1,510 through the low-level calls, 1,548 through
// libmd), and the low-level calls need no package beyond OpenSSL.
class QueryIdHasher {
 public:
  QueryIdHasher() = default;
  QueryIdHasher(const QueryIdHasher&) = delete;
  QueryIdHasher& operator=(const QueryIdHasher&) = delete;

  // Kept for callers that check the set-up: the low-level calls need none.
  bool ok() const { return true; }

  // The query ID of the digest bytes, hashed exactly as given.
  uint64_t operator()(std::string_view digest);
};

}  // namespace ov::tool
