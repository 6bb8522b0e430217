#include "engine/query_id.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ov::engine {
namespace {

// MD5 (RFC 1321). A digest is hashed whole, in one call, so the message
// schedule needs no buffer between calls: full blocks are read where they
// lie, and the last one or two blocks are built on the stack with the
// padding and the length.

// floor(abs(sin(i + 1)) * 2^32), the additive constant of step i.
constexpr std::array<uint32_t, 64> kSines = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// The rotation of each step, by round and step within a group of four.
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr uint32_t swapBytes(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}

uint32_t loadLittleEndian(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = swapBytes(v);
  return v;
}

// Step I of the 64: a = b + ((a + f(b, c, d) + word + constant) <<< shift).
template <int I>
[[gnu::always_inline]] inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, const uint32_t* words) {
  constexpr int round = I / 16;
  uint32_t f;
  int word;
  if constexpr (round == 0) {
    f = d ^ (b & (c ^ d));
    word = I;
  } else if constexpr (round == 1) {
    f = c ^ (d & (b ^ c));
    word = (1 + 5 * I) % 16;
  } else if constexpr (round == 2) {
    f = b ^ c ^ d;
    word = (5 + 3 * I) % 16;
  } else {
    f = c ^ (b | ~d);
    word = (7 * I) % 16;
  }
  a = b + std::rotl(a + f + kSines[I] + words[word], kShifts[round][I % 4]);
}

// Steps I to I + 3; the four words take turns as the one updated.
template <int I>
[[gnu::always_inline]] inline void fourSteps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                                             const uint32_t* words) {
  step<I>(a, b, c, d, words);
  step<I + 1>(d, a, b, c, words);
  step<I + 2>(c, d, a, b, words);
  step<I + 3>(b, c, d, a, words);
}

template <int... Groups>
[[gnu::always_inline]] inline void allSteps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                                            const uint32_t* words, std::integer_sequence<int, Groups...>) {
  (fourSteps<4 * Groups>(a, b, c, d, words), ...);
}

// Folds one 64-byte block into the state.
void hashBlock(std::array<uint32_t, 4>& state, const unsigned char* block) {
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = loadLittleEndian(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  allSteps(a, b, c, d, words, std::make_integer_sequence<int, 16>{});
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

uint64_t queryIdOf(std::string_view digest) {
  std::array<uint32_t, 4> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const auto* p = reinterpret_cast<const unsigned char*>(digest.data());
  size_t left = digest.size();
  for (; left >= 64; left -= 64, p += 64) hashBlock(state, p);

  // The rest, the 0x80 byte, zeros and the length in bits: one block, or
  // two when the rest leaves no room for the length.
  unsigned char tail[128] = {};
  std::memcpy(tail, p, left);
  tail[left] = 0x80;
  const size_t tailLength = left < 56 ? 64 : 128;
  uint64_t bits = static_cast<uint64_t>(digest.size()) * 8;
  for (size_t i = 0; i < 8; ++i, bits >>= 8) tail[tailLength - 8 + i] = static_cast<unsigned char>(bits);
  hashBlock(state, tail);
  if (tailLength == 128) hashBlock(state, tail + 64);

  // The value's first eight bytes are state[0] and state[1], each
  // little-endian; the ID reads them as one big-endian number.
  return static_cast<uint64_t>(swapBytes(state[0])) << 32 | swapBytes(state[1]);
}

}  // namespace ov::engine
