// Four MD5 lanes in the SSE2 registers every x86-64 has.

#include "engine/md5_lanes_kernel.h"

#if defined(__x86_64__)
#include <emmintrin.h>

namespace ov::engine::md5_kernel {
namespace {

struct Sse2 {
  using Word = __m128i;
  static constexpr size_t kLanes = 4;

  // Aligned, so that an addition can take its operand from memory.
  static Word load(const uint32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint32_t* p, Word w) { _mm_store_si128(reinterpret_cast<__m128i*>(p), w); }
  static Word add(Word a, Word b) { return _mm_add_epi32(a, b); }
  static Word sub(Word a, Word b) { return _mm_sub_epi32(a, b); }
  static Word bxor(Word a, Word b) { return _mm_xor_si128(a, b); }
  static Word band(Word a, Word b) { return _mm_and_si128(a, b); }
  static Word bor(Word a, Word b) { return _mm_or_si128(a, b); }
  static Word andnot(Word a, Word b) { return _mm_andnot_si128(a, b); }
  template <int S>
  static Word rotl(Word a) {
    return _mm_or_si128(_mm_slli_epi32(a, S), _mm_srli_epi32(a, 32 - S));
  }

  // Four words of each lane's block, turned so that m[k] holds word k of
  // every lane.
  static void message(const unsigned char* const* blocks, size_t at, Word* m) {
    for (size_t q = 0; q < 16; q += 4) {
      const Word r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[0] + at + 4 * q));
      const Word r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[1] + at + 4 * q));
      const Word r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[2] + at + 4 * q));
      const Word r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[3] + at + 4 * q));
      const Word t0 = _mm_unpacklo_epi32(r0, r1);  // words 0 and 1 of lanes 0 and 1
      const Word t1 = _mm_unpackhi_epi32(r0, r1);  // words 2 and 3 of lanes 0 and 1
      const Word t2 = _mm_unpacklo_epi32(r2, r3);
      const Word t3 = _mm_unpackhi_epi32(r2, r3);
      m[q] = _mm_unpacklo_epi64(t0, t2);
      m[q + 1] = _mm_unpackhi_epi64(t0, t2);
      m[q + 2] = _mm_unpacklo_epi64(t1, t3);
      m[q + 3] = _mm_unpackhi_epi64(t1, t3);
    }
  }
};

}  // namespace

void compress4(uint32_t* state, const unsigned char* const* blocks, size_t rounds) {
  compress<Sse2>(state, blocks, rounds);
}

}  // namespace ov::engine::md5_kernel
#endif
