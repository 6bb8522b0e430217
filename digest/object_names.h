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
#include "digest/prefix_list.h"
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

// Copies the quoted name whose opening quote ('`', '"' or '[') stands at
// view[pos] to the start of view, lower-casing it and turning digit and
// hexadecimal runs and collapse-prefix tails into '?'. view runs from the
// output position to the end of the buffer; room is how many bytes the
// output may still take (may be negative). settings gives the collapse
// prefixes and the preserve-literals rule.
ObjectNameCopy copyObjectName(const EngineSettings& settings, std::span<char> view, size_t pos, ptrdiff_t room,
                              bool keepHex);

namespace detail {

// A letter (lower-cased) or '_' as it is written in a plain name; 0 for
// every other byte.
inline constexpr std::array<char, 256> kPlainNameBytes = [] {
  std::array<char, 256> t{};
  for (int b = 0; b < 256; ++b) {
    if (isLetter(static_cast<char>(b))) t[b] = static_cast<char>(b | 0x20);
  }
  t['_'] = '_';
  return t;
}();

}  // namespace detail

// The digest of a plain quoted name: a closed name of letters and '_' alone
// that no collapse prefix can start. It holds no number run (a hexadecimal
// run needs a digit), so its digest is its bytes lower-cased, quotes kept.
// name: the name's e bytes, quotes included, as copyObjectName measures
// them; out: where the digest goes, at or before name (each byte is written
// after it was read). Writes nothing and returns false for any other name.
inline bool copyPlainName(const char* name, size_t e, char closing, const PrefixFilter& prefixes, char* out) {
  if (e < 2 || name[e - 1] != closing) return false;
  const size_t bodyLength = e - 2;
  const char* const body = name + 1;
  for (size_t i = 0; i < bodyLength; ++i) {
    if (detail::kPlainNameBytes[static_cast<unsigned char>(body[i])] == 0) return false;
  }
  if (prefixes.mayMatch(body[0], bodyLength > 0 ? body[1] : 0)) return false;
  out[0] = name[0];
  for (size_t i = 0; i < bodyLength; ++i) out[1 + i] = detail::kPlainNameBytes[static_cast<unsigned char>(body[i])];
  out[e - 1] = closing;
  return true;
}

struct PrefixCollapse {
  bool matched = false;
  size_t consumed = 0;  // input bytes taken: the prefix and the skipped word tail
  size_t written = 0;   // output bytes written: the prefix and '?' if a tail was skipped
};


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
