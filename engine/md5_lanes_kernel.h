#pragma once

// The MD5 compression function (RFC 1321) written once over a vector of
// independent 32-bit lanes, for md5_lanes.cpp and its per-instruction-set
// translation units. Each of those includes this header with its own Ops
// type in an unnamed namespace, so every instantiation has internal linkage
// and code built for one instruction set never stands in for another's.
//
// Ops provides:
//   Word                      a vector of kLanes 32-bit words
//   kLanes                    the number of lanes
//   load(p), store(p, w)      kLanes words in a row, aligned to their size
//   add, sub, bxor, band, bor lane-wise arithmetic and logic
//   andnot(a, b)              ~a & b
//   rotl<S>(w)                each lane rotated left by S bits
//   message(blocks, at, m)    m[i]: word i of the 64-byte block at
//                             blocks[lane] + at, for every lane

#include <cstddef>
#include <cstdint>
#include <utility>

namespace ov::engine::md5_kernel {

// The sine-derived constants, the rotation of each step and the message word
// each step adds.
inline constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

inline constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr int wordOfStep(int i) {
  const int round = i / 16, j = i % 16;
  if (round == 0) return j;
  if (round == 1) return (5 * j + 1) % 16;
  if (round == 2) return (3 * j + 5) % 16;
  return (7 * j) % 16;
}

// The state words a, b, c, d before the first block of every message.
inline constexpr uint32_t kInitial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// The constants of the steps, each repeated in every lane, so that a step
// adds its constant straight from memory rather than spreading it over the
// lanes first. The last sixteen are one less: see step().
template <size_t L>
struct LaneConstants {
  alignas(32) uint32_t k[64][L];
};

template <size_t L>
inline constexpr LaneConstants<L> kLaneConstants = [] {
  LaneConstants<L> t{};
  for (int i = 0; i < 64; ++i) {
    for (size_t j = 0; j < L; ++j) t.k[i][j] = i < 48 ? kSine[i] : kSine[i] - 1;
  }
  return t;
}();

// One step. The four state words rotate roles from step to step; instead of
// moving them, step I reads them from x at indices that turn with I, which
// the compiler resolves to registers once the steps are unrolled.
template <class Ops, int I>
[[gnu::always_inline]] inline void step(typename Ops::Word* x, const typename Ops::Word* m,
                                        const uint32_t (*constants)[Ops::kLanes]) {
  using W = typename Ops::Word;
  constexpr int ia = (64 - I) % 4, ib = (65 - I) % 4, ic = (66 - I) % 4, id = (67 - I) % 4;
  const W b = x[ib], c = x[ic], d = x[id];
  const W k = Ops::load(constants[I]);
  // a, the message word and the constant are known steps ahead, off the
  // chain through b; each addition takes its second operand from memory.
  const W am = Ops::add(Ops::add(x[ia], m[wordOfStep(I)]), k);
  W sum;
  if constexpr (I < 16) {
    sum = Ops::add(am, Ops::bxor(d, Ops::band(b, Ops::bxor(c, d))));
  } else if constexpr (I < 32) {
    sum = Ops::add(am, Ops::bxor(c, Ops::band(d, Ops::bxor(b, c))));
  } else if constexpr (I < 48) {
    sum = Ops::add(am, Ops::bxor(Ops::bxor(b, c), d));
  } else {
    // c ^ (b | ~d) is ~(c ^ (~b & d)), and adding ~t is subtracting t and
    // one; the one is taken off the constant, which saves the negation.
    sum = Ops::sub(am, Ops::bxor(c, Ops::andnot(b, d)));
  }
  x[ia] = Ops::add(Ops::template rotl<kShift[I / 16][I % 4]>(sum), b);
}

template <class Ops, int... I>
[[gnu::always_inline]] inline void steps(typename Ops::Word* x, const typename Ops::Word* m,
                                         const uint32_t (*constants)[Ops::kLanes],
                                         std::integer_sequence<int, I...>) {
  (step<Ops, I>(x, m, constants), ...);
}

// Runs `rounds` blocks through every lane: lane j reads its blocks from
// blocks[j] on, 64 bytes each. state holds a, b, c and d, kLanes words each.
template <class Ops>
void compress(uint32_t* state, const unsigned char* const* blocks, size_t rounds) {
  using W = typename Ops::Word;
  constexpr size_t L = Ops::kLanes;
  const uint32_t(*constants)[L] = kLaneConstants<L>.k;
  W x[4] = {Ops::load(state), Ops::load(state + L), Ops::load(state + 2 * L), Ops::load(state + 3 * L)};
  for (size_t r = 0; r < rounds; ++r) {
    // The table's address goes through an empty asm statement on every
    // block, which hides the table's contents from the optimiser and keeps
    // its loads in the loop: knowing the contents, GCC builds each constant
    // in a register with three instructions, and with loads it may hoist,
    // it copies all of them to the stack first; either way costs more than
    // adding each straight from memory.
    asm("" : "+r"(constants));
    W m[16];
    Ops::message(blocks, 64 * r, m);
    const W start[4] = {x[0], x[1], x[2], x[3]};
    steps<Ops>(x, m, constants, std::make_integer_sequence<int, 64>{});
    for (int k = 0; k < 4; ++k) x[k] = Ops::add(x[k], start[k]);
  }
  for (size_t k = 0; k < 4; ++k) Ops::store(state + k * L, x[k]);
}

#if defined(__x86_64__)
// compress over four lanes with SSE2 and over eight with AVX2, each in a
// translation unit built for its instruction set. The AVX2 one may only run
// where the processor has AVX2.
void compress4(uint32_t* state, const unsigned char* const* blocks, size_t rounds);
void compress8(uint32_t* state, const unsigned char* const* blocks, size_t rounds);
#endif

}  // namespace ov::engine::md5_kernel
