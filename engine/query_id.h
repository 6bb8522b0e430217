#pragma once

#include <cstdint>
#include <string_view>

namespace ov::engine {

// The query ID of a digest: the first eight bytes of the MD5 value of the
// digest bytes, exactly as given, read as a big-endian unsigned number.
//
// MD5 is computed here rather than by a library: a digest is hashed whole
// in one call, so full blocks are read where they lie and the padded last
// block is built on the stack, with none of a streaming interface's
// buffering, bookkeeping and wiping (measured with callgrind on short OLTP
// digests: about 1,360 instructions per hash through OpenSSL's low-level
// calls, which beat its EVP interface and libmd, against about 1,150 here).
// The function keeps no state between calls, so any thread may call it.
uint64_t queryIdOf(std::string_view digest);

}  // namespace ov::engine
