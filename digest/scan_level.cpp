/*
 * Asks the processor once for its widest scan level and caps requested levels to it.
 */
#include "digest/scan_level.h"

namespace ov::digest {
namespace {

ScanLevel detectScanLevel() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return ScanLevel::Avx2;
  if (__builtin_cpu_supports("sse2")) return ScanLevel::Sse2;
#endif
  return ScanLevel::Scalar;
}

}  // namespace

ScanLevel bestScanLevel() {
  // The static is initialised once, even when several threads arrive here together.
  static const ScanLevel best = detectScanLevel();
  return best;
}

ScanLevel usableScanLevel(ScanLevel wanted) {
  const ScanLevel best = bestScanLevel();
  // Relies on the enumerators running from narrowest to widest: Avx2 (2) wanted where best is Sse2
  // (1) gives Sse2.
  return static_cast<uint8_t>(wanted) <= static_cast<uint8_t>(best) ? wanted : best;
}

std::string_view scanLevelName(ScanLevel level) {
  switch (level) {
    case ScanLevel::Scalar:
      return "scalar";
    case ScanLevel::Sse2:
      return "sse2";
    case ScanLevel::Avx2:
      return "avx2";
  }
  return "?";
}

}  // namespace ov::digest
