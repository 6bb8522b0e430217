#include "digest/verbs.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "digest/scanners.h"

namespace ov::digest {
namespace {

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

}  // namespace

std::string_view GetVerb(std::string_view text) {
  // A digest mostly starts with its verb.
  if (!text.empty() && isLower(text[0])) {
    const size_t e = verbRunEnd(text, 1);
    if (e < text.size() && static_cast<unsigned char>(text[e]) >= 127) return {};
    return std::string_view(text.data(), e);
  }
  size_t p = 0;
  while (p < text.size()) {
    if (text[p] == '/' && text.size() - p >= 3 && text[p + 1] == '*' && text[p + 2] == '!') {
      const size_t close = text.find("*/", p + 3);
      if (close == std::string_view::npos) return {};
      p = close + 2;
      continue;
    }
    if (isWhitespace(text[p])) {
      p += skipWhitespace(text.substr(p));
      continue;
    }
    if (text[p] == '(') {
      ++p;
      continue;
    }
    const size_t e = isLower(text[p]) ? verbRunEnd(text, p + 1) : p;
    if (e < text.size() && static_cast<unsigned char>(text[e]) >= 127) return {};
    return text.substr(p, e - p);
  }
  return {};
}

std::string_view tableNameText(std::string_view digest, const TableName& name) {
  if (name.isSubquery) return SubqueryTableEntry;
  if (name.pos < 0 || name.len <= 0 || static_cast<uint64_t>(name.pos) >= digest.size()) return {};
  return digest.substr(static_cast<size_t>(name.pos), static_cast<size_t>(name.len));
}

std::string buildTablesText(std::string_view digest, std::vector<TableName>& tables,
                            size_t sizeHint) {
  std::sort(tables.begin(), tables.end(), tablesByName{digest});
  std::string text;
  if (sizeHint > 0) text.reserve(sizeHint + 2 * tables.size() + 10);
  text.append(" <tables: ");
  bool subquery = false;
  for (const TableName& entry : tables) {
    const std::string_view name = tableNameText(digest, entry);
    if (name == SubqueryTableEntry) {
      subquery = true;
      continue;
    }
    text.append(name);
    text.append(", ");
  }
  if (subquery) {
    text.append(SubqueryTableEntry);
    text.append("> ");
  } else {
    text[text.size() - 2] = '>';
  }
  return text;
}

}  // namespace ov::digest
