#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ov::engine {

// The query ID of a digest: the first eight bytes of the MD5 value of the
// digest bytes, exactly as given, read as a big-endian unsigned number.
//
// The hash runs through OpenSSL's low-level MD5 calls, not EVP: OpenSSL 3's
// EVP digest set-up costs about as much as hashing a short digest (measured
// with callgrind on 80-byte inputs: 2,160 instructions per hash through one
// reused EVP context, 1,510 through the low-level calls, 1,548 through
// libmd), and the low-level calls need no package beyond OpenSSL. They keep
// no state between calls, so any thread may call this.
uint64_t queryIdOf(std::string_view digest);

// The query IDs of many digests, ids[i] of digests[i], each equal to
// queryIdOf(digests[i]): the digests are hashed several at a time in the
// lanes of the processor's vector registers (see md5_lanes.h), which for a
// short digest costs a fraction of one hash alone.
void queryIdsOf(std::span<const std::string_view> digests, uint64_t* ids);

}  // namespace ov::engine
