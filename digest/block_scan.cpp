/*
 * Builds the 32-byte scans as separate AVX2 functions and picks the comment-end search for a given
 * level. The Avx2Runs functions continue runs that outlast a 16-byte first step, so the rest of
 * the program needs no AVX2 build.
 */
#include "digest/block_scan.h"

namespace ov::digest {
namespace {

#if defined(OV_DIGEST_VECTOR_SCAN)
using Avx2Steps = BlockScan<Avx2Ops>;

// The BlockScan templates carry no AVX2 target themselves; flatten inlines them and their mask
// operations into this function, which has it.
[[gnu::target("avx2"), gnu::flatten]] size_t commentCloseAvx2(const char* buf, size_t from, size_t readable) {
  return Avx2Steps::findPair(buf, from, readable, '*', '/');
}
#endif

}  // namespace

#if defined(OV_DIGEST_VECTOR_SCAN)
[[gnu::target("avx2"), gnu::flatten]] size_t Avx2Runs::copyLetterRun(char* buf, size_t r, size_t w, size_t end,
                                                                    size_t readable) {
  return Avx2Steps::copyLetterRun(buf, r, w, end, readable);
}

[[gnu::target("avx2"), gnu::flatten]] size_t Avx2Runs::whitespaceEnd(const char* buf, size_t from, size_t readable) {
  return Avx2Steps::whitespaceEnd(buf, from, readable);
}

// The first step may already have passed end; the loop then reads nothing and end is returned.
[[gnu::target("avx2"), gnu::flatten]] size_t Avx2Runs::find(const char* buf, size_t from, size_t end,
                                                           size_t readable, char a) {
  return Avx2Steps::find(buf, from, end, readable, a);
}

[[gnu::target("avx2"), gnu::flatten]] size_t Avx2Runs::findEither(const char* buf, size_t from, size_t end,
                                                                 size_t readable, char a, char b) {
  return Avx2Steps::findEither(buf, from, end, readable, a, b);
}
#endif

size_t commentCloseIndex(ScanLevel level, const char* buf, size_t from, size_t readable) {
#if defined(OV_DIGEST_VECTOR_SCAN)
  // The level must suit the length: 20 readable bytes allow a 16-byte step but not a 32-byte one.
  switch (level) {
    case ScanLevel::Avx2:
      return commentCloseAvx2(buf, from, readable);
    case ScanLevel::Sse2:
      return Sse2Scan::findPair(buf, from, readable, '*', '/');
    case ScanLevel::Scalar:
      break;
  }
#else
  (void)level;
#endif
  return ScalarScan::findPair(buf, from, readable, '*', '/');
}

}  // namespace ov::digest
