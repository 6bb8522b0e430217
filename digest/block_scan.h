#pragma once

// The scanners' runs found a block at a time: how far a word's letters, a
// whitespace run or a literal's body reaches, found with one compare per
// class over 16 bytes (SSE2) or 32 (AVX2) and a bit scan over the mask,
// instead of a lookup per byte. The rules that use them keep their order;
// only the end of a run is found faster. BlockScan<ScalarOps> is the
// byte-at-a-time reference, and the one for processors without the vector
// units.
//
// Reads never leave [buf, buf + readable): a step that would reach past the
// end is loaded so that it ends exactly there, and its lanes before the
// position asked for are shifted out of the mask. The vector levels thus
// need readable >= their width (scanLevelForLength picks a narrower level
// for shorter buffers); the buffer needs no padding, and no byte past the
// text can change a result.
//
// The vector operations take and return plain values (pointers, masks), so
// that templates over them compile for any level; a level's main loop
// inlines them into a function built for that level.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "digest/scan_level.h"
#include "digest/scanners.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OV_DIGEST_VECTOR_SCAN 1
#endif

namespace ov::digest {

namespace block_detail {

template <class Word>
inline Word loadWord(const char* p) {
  Word v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class Word>
inline void storeWord(char* p, Word v) {
  std::memcpy(p, &v, sizeof v);
}

// The bytes of x with 'A'..'Z' lower-cased, every byte below 0x80 (the
// runs copied hold word bytes only): a byte is a capital when adding 0x3F
// sets its top bit and adding 0x25 does not, and no sum carries into the
// next byte.
template <class Word>
inline Word foldCapitals(Word x) {
  constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF;
  const Word aboveA = static_cast<Word>(x + ones * (0x80 - 'A'));
  const Word aboveZ = static_cast<Word>(x + ones * (0x80 - 'Z' - 1));
  return static_cast<Word>(x | (((aboveA & ~aboveZ) & (ones * 0x80)) >> 2));
}

// Copies the n word bytes at src to dst (dst <= src; they may overlap),
// capitals lower-cased. Exactly n bytes are written: up to 16 as two words
// that overlap in the middle, both read before either is written. A write
// never reaches past the run, so no later read of the input waits for it.
inline void copyFoldedRun(char* dst, const char* src, size_t n) {
  while (n > 16) {
    const auto a = loadWord<uint64_t>(src), b = loadWord<uint64_t>(src + 8);
    storeWord(dst, foldCapitals(a));
    storeWord(dst + 8, foldCapitals(b));
    src += 16;
    dst += 16;
    n -= 16;
  }
  if (n >= 8) {
    const auto a = loadWord<uint64_t>(src), b = loadWord<uint64_t>(src + n - 8);
    storeWord(dst, foldCapitals(a));
    storeWord(dst + n - 8, foldCapitals(b));
  } else if (n >= 4) {
    const auto a = loadWord<uint32_t>(src), b = loadWord<uint32_t>(src + n - 4);
    storeWord(dst, foldCapitals(a));
    storeWord(dst + n - 4, foldCapitals(b));
  } else if (n >= 2) {
    const auto a = loadWord<uint16_t>(src), b = loadWord<uint16_t>(src + n - 2);
    storeWord(dst, foldCapitals(a));
    storeWord(dst + n - 2, foldCapitals(b));
  } else if (n == 1) {
    dst[0] = static_cast<char>(foldCapitals<uint8_t>(static_cast<uint8_t>(src[0])));
  }
}

inline unsigned countTrailingZeros(uint64_t m) { return static_cast<unsigned>(__builtin_ctzll(m)); }

}  // namespace block_detail

// The word bytes ([0-9A-Za-z_$]) of a step and, among them, its digits.
struct WordMasks {
  uint64_t name;
  uint64_t digits;
};

// One byte a step: the reference for the vector levels.
struct ScalarOps {
  static constexpr ScanLevel kLevel = ScanLevel::Scalar;
  static constexpr size_t kWidth = 1;
};

#if defined(OV_DIGEST_VECTOR_SCAN)

// Byte masks of 16-byte blocks: lane i of a mask is bit i.
struct Sse2Ops {
  static constexpr ScanLevel kLevel = ScanLevel::Sse2;
  static constexpr size_t kWidth = 16;

  [[gnu::always_inline]] static inline __m128i load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  [[gnu::always_inline]] static inline uint64_t bits(__m128i v) {
    return static_cast<uint32_t>(_mm_movemask_epi8(v));
  }

  [[gnu::always_inline]] static inline __m128i letters(__m128i v) {
    // (v | 0x20) in 'a'..'z', compared as signed bytes after a shift of
    // 'a' to -128.
    const __m128i folded = _mm_add_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x80 - 'a'));
    return _mm_cmplt_epi8(folded, _mm_set1_epi8(-128 + 26));
  }

  // Letters and '$': the bytes of a word's letter run.
  [[gnu::always_inline]] static inline uint64_t letterMask(const char* p) {
    const __m128i v = load(p);
    return bits(_mm_or_si128(letters(v), _mm_cmpeq_epi8(v, _mm_set1_epi8('$'))));
  }

  // The whitespace class: 0x00 to 0x20 and 0xA0.
  [[gnu::always_inline]] static inline uint64_t whitespaceMask(const char* p) {
    const __m128i v = load(p);
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
    return bits(_mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xA0)))));
  }

  [[gnu::always_inline]] static inline uint64_t equalMask(const char* p, char a) {
    return bits(_mm_cmpeq_epi8(load(p), _mm_set1_epi8(a)));
  }

  [[gnu::always_inline]] static inline uint64_t eitherMask(const char* p, char a, char b) {
    const __m128i v = load(p);
    return bits(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(a)), _mm_cmpeq_epi8(v, _mm_set1_epi8(b))));
  }

  // Letters and '_': the bytes of a plain quoted name.
  [[gnu::always_inline]] static inline uint64_t plainNameMask(const char* p) {
    const __m128i v = load(p);
    return bits(_mm_or_si128(letters(v), _mm_cmpeq_epi8(v, _mm_set1_epi8('_'))));
  }

  // The bytes of a word, [0-9A-Za-z_$], and its digits.
  [[gnu::always_inline]] static inline WordMasks wordMasks(const char* p) {
    const __m128i v = load(p);
    const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(0x80 - '0')), _mm_set1_epi8(-128 + 10));
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
    return WordMasks{bits(_mm_or_si128(_mm_or_si128(letters(v), digit), marks)), bits(digit)};
  }
};

// The same over 32-byte blocks, for the runs that go on past a first step
// (Avx2Runs). The functions are built for AVX2 and are inlined only into
// code built for it.
struct Avx2Ops {
  static constexpr ScanLevel kLevel = ScanLevel::Avx2;
  static constexpr size_t kWidth = 32;

  [[gnu::target("avx2")]] static inline uint64_t letterMask(const char* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i folded =
        _mm256_add_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(0x80 - 'a'));
    const __m256i letter = _mm256_cmpgt_epi8(_mm256_set1_epi8(-128 + 26), folded);
    const __m256i dollar = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('$'));
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(letter, dollar)));
  }

  [[gnu::target("avx2")]] static inline uint64_t whitespaceMask(const char* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x20)), v);
    const __m256i nbsp = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xA0)));
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(low, nbsp)));
  }

  [[gnu::target("avx2")]] static inline uint64_t equalMask(const char* p, char a) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(a))));
  }

  [[gnu::target("avx2")]] static inline uint64_t eitherMask(const char* p, char a, char b) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(a)), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(b)));
    return static_cast<uint32_t>(_mm256_movemask_epi8(hit));
  }
};

#endif  // OV_DIGEST_VECTOR_SCAN

// The runs, over a buffer whose readable bytes are [buf, buf + readable).
// Positions are indexes into buf. A search stops at `end` (<= readable);
// a vector step may read up to readable, and what it sees at or past end is
// masked off.
//
// Then, when given, takes over a run that goes on past the first step: the
// first step stays inline in the caller, and most tokens end within it.
template <class Ops, class Then = void>
struct BlockScan {
  static constexpr bool kHasThen = !std::is_void_v<Then>;
  static constexpr ScanLevel kLevel = [] {
    if constexpr (kHasThen) {
      return Then::kLevel;
    } else {
      return Ops::kLevel;
    }
  }();
  static constexpr size_t kWidth = Ops::kWidth;

  // Where the step that looks at position `at` is loaded from: at itself,
  // or, near the end, the last whole step of the buffer (its lanes before
  // `at` are then shifted out of the mask).
  [[gnu::always_inline]] static inline size_t stepStart(size_t at, size_t readable) {
    return at + kWidth <= readable ? at : readable - kWidth;
  }

  // The lanes of a mask for positions [at, end), shifted down to bit 0.
  [[gnu::always_inline]] static inline uint64_t lanesFrom(uint64_t mask, unsigned shift, size_t at, size_t end) {
    mask >>= shift;
    const size_t left = end - at;
    return left < kWidth ? mask & ((uint64_t{1} << left) - 1) : mask;
  }

  // The run of letters and '$' at buf[r], read up to end, copied
  // lower-cased to buf[w] (w <= r); returns its length. Each byte is
  // written where input has already been read; the bytes around the run
  // that a step stores are stored back as they were.
  [[gnu::always_inline]] static inline size_t copyLetterRun(char* buf, size_t r, size_t w, size_t end,
                                                            size_t readable) {
    if constexpr (kWidth == 1) {
      return r < end ? ::ov::digest::copyLetterRun(buf + r, buf + w, end - r) : 0;
    } else {
      size_t n = 0;
      while (r + n < end) {
        const size_t at = r + n;
        const size_t base = stepStart(at, readable);
        const auto shift = static_cast<unsigned>(at - base);
        // The first lane past the run; a run that fills the step ends at
        // the step's last lane, where the bit above the shifted mask stops
        // the scan.
        size_t length = block_detail::countTrailingZeros(~(Ops::letterMask(buf + base) >> shift));
        if (length > end - at) length = end - at;
        block_detail::copyFoldedRun(buf + w + n, buf + at, length);
        n += length;
        if (length < kWidth - shift) break;
        if constexpr (kHasThen) return n + Then::copyLetterRun(buf, r + n, w + n, end, readable);
      }
      return n;
    }
  }

  // A word at buf[r] that holds no digit and ends before end, within the
  // step that starts at r: its bytes are the word's digest (letters
  // lower-cased, '_' and '$' as they are), copied to buf[w] (w <= r) in one
  // store. Returns its length, or 0 when the word is not of that kind (the
  // caller then takes it run by run); a word is at least one byte.
  [[gnu::always_inline]] static inline size_t copyPlainWord(char* buf, size_t r, size_t w, size_t end,
                                                            size_t readable) {
    if constexpr (kWidth == 1) {
      (void)buf, (void)r, (void)w, (void)end, (void)readable;
      return 0;
    } else {
      const size_t base = stepStart(r, readable);
      const auto shift = static_cast<unsigned>(r - base);
      const WordMasks m = Ops::wordMasks(buf + base);
      // The complement of the shifted mask has the bit past the step set,
      // and the digit mask gets one there too: both scans stop in range.
      const unsigned length = block_detail::countTrailingZeros(~(m.name >> shift));
      const unsigned firstDigit = block_detail::countTrailingZeros((m.digits >> shift) | (uint64_t{1} << kWidth));
      if (length >= kWidth - shift || firstDigit < length || r + length > end) return 0;
      block_detail::copyFoldedRun(buf + w, buf + r, length);
      return length;
    }
  }

  // The length of the run of letters and '_' at buf[from] (from < readable)
  // when the byte after it lies within the step that starts at from, or
  // kWidth when the run may go on past the step (no answer then). Vector
  // levels only.
  [[gnu::always_inline]] static inline size_t plainNameRun(const char* buf, size_t from, size_t readable) {
    static_assert(kWidth > 1, "the byte-at-a-time level measures names with the scanners");
    const size_t base = stepStart(from, readable);
    const auto shift = static_cast<unsigned>(from - base);
    // The bit past the shifted mask stops the scan at the step's end.
    const unsigned length = block_detail::countTrailingZeros(~(Ops::plainNameMask(buf + base) >> shift));
    return length < kWidth - shift ? length : kWidth;
  }

  // The first position at or after `from` that is not whitespace, or
  // readable.
  [[gnu::always_inline]] static inline size_t whitespaceEnd(const char* buf, size_t from, size_t readable) {
    if constexpr (kWidth == 1) {
      while (from < readable && isWhitespace(buf[from])) ++from;
      return from;
    } else {
      size_t at = from;
      while (at < readable) {
        const size_t base = stepStart(at, readable);
        const auto shift = static_cast<unsigned>(at - base);
        // Lanes past the step read as "not whitespace" after the shift and
        // the complement; one of them is the step's end.
        const unsigned length = block_detail::countTrailingZeros(~(Ops::whitespaceMask(buf + base) >> shift));
        if (length < kWidth - shift) return at + length;
        at = base + kWidth;
        if constexpr (kHasThen) return Then::whitespaceEnd(buf, at, readable);
      }
      return readable;
    }
  }

  // The first position in [from, end) that holds a, or end.
  [[gnu::always_inline]] static inline size_t find(const char* buf, size_t from, size_t end, size_t readable,
                                                   char a) {
    if constexpr (kWidth == 1) {
      (void)readable;
      if (from >= end) return end;
      const void* hit = std::memchr(buf + from, static_cast<unsigned char>(a), end - from);
      return hit == nullptr ? end : static_cast<size_t>(static_cast<const char*>(hit) - buf);
    } else {
      size_t at = from;
      while (at < end) {
        const size_t base = stepStart(at, readable);
        const auto shift = static_cast<unsigned>(at - base);
        const uint64_t hits = lanesFrom(Ops::equalMask(buf + base, a), shift, at, end);
        if (hits != 0) return at + block_detail::countTrailingZeros(hits);
        at = base + kWidth;
        if constexpr (kHasThen) return Then::find(buf, at, end, readable, a);
      }
      return end;
    }
  }

  // The first position in [from, end) that holds a or b, or end.
  [[gnu::always_inline]] static inline size_t findEither(const char* buf, size_t from, size_t end,
                                                         size_t readable, char a, char b) {
    if constexpr (kWidth == 1) {
      (void)readable;
      while (from < end && buf[from] != a && buf[from] != b) ++from;
      return from;
    } else {
      size_t at = from;
      while (at < end) {
        const size_t base = stepStart(at, readable);
        const auto shift = static_cast<unsigned>(at - base);
        const uint64_t hits = lanesFrom(Ops::eitherMask(buf + base, a, b), shift, at, end);
        if (hits != 0) return at + block_detail::countTrailingZeros(hits);
        at = base + kWidth;
        if constexpr (kHasThen) return Then::findEither(buf, at, end, readable, a, b);
      }
      return end;
    }
  }

  // The first position at or after `from` where the two bytes a, b stand
  // (both before readable), or npos.
  [[gnu::always_inline]] static inline size_t findPair(const char* buf, size_t from, size_t readable, char a,
                                                       char b) {
    while (from + 1 < readable) {
      const size_t i = find(buf, from, readable - 1, readable, a);
      if (i + 1 >= readable) break;
      if (buf[i + 1] == b) return i;
      from = i + 1;
    }
    return static_cast<size_t>(-1);
  }
};

#if defined(OV_DIGEST_VECTOR_SCAN)
// Runs measured 32 bytes a step, out of line: each is built for AVX2 and
// runs only where the processor has it. The AVX2 level takes a run's first
// 16 bytes inline, as the SSE2 level does (code built for AVX2 inside the
// main loop would cost the loop more than a wider first step saves), and
// hands what goes on past them to these.
struct Avx2Runs {
  static constexpr ScanLevel kLevel = ScanLevel::Avx2;
  static size_t copyLetterRun(char* buf, size_t r, size_t w, size_t end, size_t readable);
  static size_t whitespaceEnd(const char* buf, size_t from, size_t readable);
  static size_t find(const char* buf, size_t from, size_t end, size_t readable, char a);
  static size_t findEither(const char* buf, size_t from, size_t end, size_t readable, char a, char b);
};
#endif

// The scanners of each level, as the main loop uses them.
using ScalarScan = BlockScan<ScalarOps>;
#if defined(OV_DIGEST_VECTOR_SCAN)
using Sse2Scan = BlockScan<Sse2Ops>;
using Avx2Scan = BlockScan<Sse2Ops, Avx2Runs>;
#endif

// The first "*/" at or after `from` in [buf, buf + readable), or npos:
// the end of a block comment's body, searched at `level` (which must fit
// the buffer, see scanLevelForLength).
size_t commentCloseIndex(ScanLevel level, const char* buf, size_t from, size_t readable);

}  // namespace ov::digest
