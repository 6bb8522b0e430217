#pragma once

// The statement verb of a digest and the text that replaces a collapsed
// table list.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "digest/clause_tracker.h"
#include "digest/scanners.h"

namespace ov::digest {

// The text a subquery entry of the table list stands for.
inline constexpr std::string_view SubqueryTableEntry = "...";

// The bytes of a table-list entry: its span of digest, or "..." for a
// subquery entry. An entry reaching outside digest gives what lies inside.
std::string_view tableNameText(std::string_view digest, const TableName& name);

// Sort order of table-list entries: plain byte-wise comparison of their
// texts within the digest they refer into.
struct tablesByName {
  std::string_view digest;
  bool operator()(const TableName& a, const TableName& b) const {
    return tableNameText(digest, a) < tableNameText(digest, b);
  }
};

namespace detail {

constexpr bool isVerbByte(char c) { return isLower(c) || c == '_'; }

// Where the run of lower-case letters and '_' that starts at `from` ends.
// A digest's verb is its first word, lower-cased already: 16 bytes at a
// time where 16 remain.
[[gnu::always_inline]] inline size_t verbRunEnd(std::string_view text, size_t from) {
  size_t e = from;
#if defined(__SSE2__)
  while (e + 16 <= text.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + e));
    // 'a'..'z' compared as signed bytes after a shift of 'a' to -128.
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - 'a')));
    const __m128i lower = _mm_cmplt_epi8(shifted, _mm_set1_epi8(-128 + 26));
    const __m128i verb = _mm_or_si128(lower, _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    const auto other = static_cast<unsigned>(~_mm_movemask_epi8(verb)) & 0xFFFFu;
    if (other != 0) return e + static_cast<size_t>(__builtin_ctz(other));
    e += 16;
  }
#endif
  while (e < text.size() && isVerbByte(text[e])) ++e;
  return e;
}

// The verb of a text that does not start with a lower-case letter.
std::string_view verbPastLead(std::string_view text);

}  // namespace detail

// The first keyword of a digest: lower-case letters, '_' after the first.
// Skips leading whitespace, '(' and complete "/*!...*/" version comments.
// The result refers into text; empty when none is found. Inline: a digest
// mostly starts with its verb.
inline std::string_view GetVerb(std::string_view text) {
  if (text.empty() || !isLower(text[0])) return detail::verbPastLead(text);
  const size_t e = detail::verbRunEnd(text, 1);
  if (e < text.size() && static_cast<unsigned char>(text[e]) >= 127) return {};
  return std::string_view(text.data(), e);
}

// Sorts tables by tablesByName and renders them as " <tables: a, b> "
// (subquery entries as a trailing "..."); an empty list gives " <tables> ".
// The entries refer into digest. sizeHint > 0 only pre-sizes the result.
std::string buildTablesText(std::string_view digest, std::vector<TableName>& tables,
                            size_t sizeHint);

}  // namespace ov::digest
