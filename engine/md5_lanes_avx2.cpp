// Eight MD5 lanes in AVX2 registers. This file alone is built for AVX2 (see
// CMakeLists.txt); it is entered only after the processor has been asked.

#include "engine/md5_lanes_kernel.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace ov::engine::md5_kernel {
namespace {

struct Avx2 {
  using Word = __m256i;
  static constexpr size_t kLanes = 8;

  static Word load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(uint32_t* p, Word w) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), w); }
  static Word add(Word a, Word b) { return _mm256_add_epi32(a, b); }
  static Word sub(Word a, Word b) { return _mm256_sub_epi32(a, b); }
  static Word bxor(Word a, Word b) { return _mm256_xor_si256(a, b); }
  static Word band(Word a, Word b) { return _mm256_and_si256(a, b); }
  static Word bor(Word a, Word b) { return _mm256_or_si256(a, b); }
  static Word andnot(Word a, Word b) { return _mm256_andnot_si256(a, b); }
  template <int S>
  static Word rotl(Word a) {
    return _mm256_or_si256(_mm256_slli_epi32(a, S), _mm256_srli_epi32(a, 32 - S));
  }

  // Eight words of each lane's block, turned so that m[k] holds word k of
  // every lane: within each 128-bit half the words are turned as four
  // lanes by four, then the halves of lanes 0-3 and 4-7 are paired.
  static void message(const unsigned char* const* blocks, size_t at, Word* m) {
    for (size_t q = 0; q < 16; q += 8) {
      Word r[8];
      for (int j = 0; j < 8; ++j) r[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks[j] + at + 4 * q));
      Word u[8];
      for (int h = 0; h < 2; ++h) {  // lanes 0-3, then lanes 4-7
        const Word* s = r + 4 * h;
        const Word t0 = _mm256_unpacklo_epi32(s[0], s[1]);  // words 0, 1 | 4, 5 of two lanes
        const Word t1 = _mm256_unpackhi_epi32(s[0], s[1]);  // words 2, 3 | 6, 7
        const Word t2 = _mm256_unpacklo_epi32(s[2], s[3]);
        const Word t3 = _mm256_unpackhi_epi32(s[2], s[3]);
        u[4 * h] = _mm256_unpacklo_epi64(t0, t2);      // word 0 | word 4 of four lanes
        u[4 * h + 1] = _mm256_unpackhi_epi64(t0, t2);  // word 1 | word 5
        u[4 * h + 2] = _mm256_unpacklo_epi64(t1, t3);  // word 2 | word 6
        u[4 * h + 3] = _mm256_unpackhi_epi64(t1, t3);  // word 3 | word 7
      }
      for (int k = 0; k < 4; ++k) {
        m[q + k] = _mm256_permute2x128_si256(u[k], u[4 + k], 0x20);
        m[q + k + 4] = _mm256_permute2x128_si256(u[k], u[4 + k], 0x31);
      }
    }
  }
};

}  // namespace

void compress8(uint32_t* state, const unsigned char* const* blocks, size_t rounds) {
  compress<Avx2>(state, blocks, rounds);
}

}  // namespace ov::engine::md5_kernel
#endif
