#pragma once

// Quoted object names and the prefix-collapse rule shared with unquoted
// names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "digest/clause_tracker.h"
#include "digest/scanners.h"
#include "digest/text_list.h"

namespace re2 {
class RE2;
}  // namespace re2

namespace ov::digest {

struct EngineSettings;

struct ObjectNameCopy {
  // Read index in the view just past the name (past its closing quote).
  size_t next = 0;
  // Number of output bytes written at the start of the view.
  size_t written = 0;
  // Where the digested name starts in the output: view[nameStart, written)
  // is what a table list shows for it. Empty (nameStart == written) when the
  // name was kept verbatim or cut for room; such a name is not listed.
  size_t nameStart = 0;
};

struct PrefixFilter;

// Copies the quoted name whose opening quote ('`', '"' or '[') stands at
// view[pos] to the start of view, lower-casing it and turning digit and
// hexadecimal runs and collapse-prefix tails into '?'. view runs from the
// output position to the end of the buffer; room is how many bytes the
// output may still take (may be negative). settings gives the collapse
// prefixes and the preserve-literals rule; prefixes, when given, is the
// filter of settings.CollapsePrefixes (worked out here when not).
ObjectNameCopy copyObjectName(const EngineSettings& settings, std::span<char> view, size_t pos, ptrdiff_t room,
                              bool keepHex, const PrefixFilter* prefixes = nullptr);

struct PrefixCollapse {
  bool matched = false;
  size_t consumed = 0;  // input bytes taken: the prefix and the skipped word tail
  size_t written = 0;   // output bytes written: the prefix and '?' if a tail was skipped
};

// Which input can start a collapse prefix, judged by its first two bytes:
// a test of a few instructions that turns away most words and names before
// collapsePrefix compares them with every prefix. It never turns away an
// input that a prefix matches. It is built for every digest, so it is cheap
// to build as well as to test: one bit per first byte (a byte and the bytes
// 64, 128 and 192 apart share a bit), then the first two bytes of up to four
// prefixes, lower-cased, side by side in one word.
struct PrefixFilter {
  static constexpr uint64_t kLaneOnes = 0x0001000100010001;
  static constexpr uint64_t kLaneHighs = 0x8000800080008000;

  uint64_t firstBytes = 0;  // bit b % 64 for the first byte b of each prefix, in both letter cases
  uint64_t pairs = 0;       // one 16-bit lane per prefix; unused lanes repeat lane 0
  bool anyPair = false;     // a prefix the lanes cannot hold (one byte long, or a fifth)

  // a and b: the first two bytes of the input; b is 0 when the input holds
  // one byte (no prefix can match it then: a prefix needs a byte after it).
  bool mayMatch(char a, char b) const {
    if (((firstBytes >> (static_cast<unsigned char>(a) & 63)) & 1) == 0) return false;
    if (anyPair) return true;
    const uint64_t x = pairs ^ (static_cast<uint64_t>(loweredPair(a, b)) * kLaneOnes);
    return ((x - kLaneOnes) & ~x & kLaneHighs) != 0;  // a lane of x is zero
  }

  static uint16_t loweredPair(char a, char b) {
    return static_cast<uint16_t>(static_cast<unsigned char>(toLowerByte(a)) |
                                 static_cast<unsigned char>(toLowerByte(b)) << 8);
  }
};

PrefixFilter prefixFilter(const TextList& prefixes);

// The prefix-collapse rule at view[readIdx]. The first entry of prefixes
// (the collapse prefixes) that equals the input there ignoring ASCII
// case, with at least one more byte before matchLimit, wins: the entry (as
// spelled in the list) is written at view[writeIdx], then the word bytes
// after it (skipWord, up to wordLimit) are skipped and replaced by one '?'.
// Requires writeIdx <= readIdx and matchLimit, wordLimit <= view.size().
PrefixCollapse collapsePrefix(const TextList& prefixes, std::span<char> view, size_t readIdx, size_t writeIdx,
                              size_t matchLimit, size_t wordLimit);

// Length of the non-empty match of re (the preserve-literals expression;
// null for none) that starts at the first byte of text (its leftmost
// match), or 0.
size_t preservedLiteralLength(const re2::RE2* re, std::string_view text);

}  // namespace ov::digest
