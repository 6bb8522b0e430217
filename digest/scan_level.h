#pragma once

// How many bytes the digest's scanners classify at a time: one, 16 with
// SSE2 or 32 with AVX2. The widest level the processor runs is found once
// per process; every level gives the same digest, byte for byte.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ov::digest {

enum class ScanLevel : uint8_t {
  Scalar,  // a byte at a time, on any processor
  Sse2,    // 16 bytes a step
  Avx2,    // 32 bytes a step
};

// The widest level this processor runs. Worked out on the first call and
// fixed for the life of the process.
ScanLevel bestScanLevel();

// wanted, or the widest level below it that this processor runs.
ScanLevel usableScanLevel(ScanLevel wanted);

// "scalar", "sse2" or "avx2".
std::string_view scanLevelName(ScanLevel level);

// The widest level at or below `level` whose step fits in a buffer of
// `length` bytes: a step near the end of the text is loaded so that it
// ends at the end of the buffer, never past it, which needs a buffer at
// least one step long.
constexpr ScanLevel scanLevelForLength(ScanLevel level, size_t length) {
  if (level == ScanLevel::Avx2 && length < 32) level = ScanLevel::Sse2;
  if (level == ScanLevel::Sse2 && length < 16) level = ScanLevel::Scalar;
  return level;
}

}  // namespace ov::digest
