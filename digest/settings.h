#pragma once

// Settings of the SQL digest engine, their setters, the byte fold table and
// the delimiters text used by the comment-tag parser.
//
// A settings object is filled once, by its owner, and only read while
// digesting: every digest call is handed the settings it runs under, so
// digests under different settings can run side by side, in one thread or
// in many.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>


#include "digest/prefix_list.h"
#include "digest/scanners.h"
#include "digest/text_list.h"

namespace re2 {
class RE2;
}  // namespace re2

namespace ov::digest {

// A compiled regular expression. Its deleter is defined where RE2's
// definition is seen, so that users of the settings need no RE2 header.
struct RegexpDeleter {
  void operator()(re2::RE2* re) const;
};
using Regexp = std::unique_ptr<re2::RE2, RegexpDeleter>;

struct EngineSettings {
  EngineSettings() = default;
  EngineSettings(EngineSettings&&) = default;
  EngineSettings& operator=(EngineSettings&&) = default;

  // Queries longer than this are cut (unless FlagNoLengthLimit).
  int64_t MaxDigestLength = 2147483583;
  // When > 0, digests are cut to this many bytes after digesting.
  int64_t DigestOutputLimit = -1;
  // Name prefixes after which the rest of the word becomes '?'.
  PrefixList CollapsePrefixes;
  // A top-level digest ends after the first of these it contains.
  TextList StopWords;
  // Folded and space-collapsed texts; when one occurs in a query,
  // TriggerFlags are added to the flag word.
  TextList TriggerTexts;
  uint32_t TriggerFlags = 0;
  // Literals and names matching this (from their first byte) are kept.
  Regexp PreserveLiteralRegexp;
  bool PreserveAllLiterals = false;
  // Regular-expression gates of the clause stripping rules; null = none.
  Regexp InsertColumnsRegexp;
  Regexp SelectColumnsRegexp;
  Regexp UpdateColumnsRegexp;
  Regexp TablesRegexp;
  Regexp WhereClauseRegexp;

  // Setters. Each returns std::nullopt on success, else the error message.
  void SetDigestFlagTriggers(uint32_t flags, const TextList& triggers);
  std::optional<std::string> SetColumnStripRegexp(std::string_view pattern,
                                                  const std::vector<std::string_view>& verbs = {});
  std::optional<std::string> SetTablesStripRegexp(std::string_view pattern);
  std::optional<std::string> SetWhereClauseStripRegexp(std::string_view pattern);
  std::optional<std::string> SetPreserveLiteralRegexp(std::string_view pattern);
};

// The engine's defaults: no lists, no expressions, no triggers, the
// engine's own length limit. Read-only.
inline const EngineSettings& EngineDefaults() {
  static const EngineSettings defaults;
  return defaults;
}

// Compiles pattern with the engine's options (RE2 syntax, leftmost-first,
// every byte one character). On failure returns null and sets error.
Regexp compileRegexp(std::string_view pattern, std::string& error);
// The pattern re was compiled from; empty for none.
std::string_view regexpPattern(const Regexp& re);

// True when re matches text anywhere.
bool regexpMatchesAnywhere(const re2::RE2& re, std::string_view text);
// The leftmost match of re in text, or nullopt. The view refers into text.
std::optional<std::string_view> regexpFindLeftmost(const re2::RE2& re, std::string_view text);

namespace detail {
consteval std::array<char, 256> makeFoldTable() {
  std::array<char, 256> t{};
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    t[b] = isWhitespace(c) ? ' ' : toLowerByte(c);
  }
  return t;
}
}  // namespace detail

// Whitespace to ' ', 'A'..'Z' to lower case, every other byte to itself.
inline constexpr std::array<char, 256> foldTable = detail::makeFoldTable();

constexpr char foldByte(char c) { return foldTable[static_cast<unsigned char>(c)]; }

// Folds buffer through foldTable and shrinks every run of spaces to one
// space, in place. Returns the buffer cut to the bytes kept.
std::span<char> normalizeTriggerText(std::span<char> buffer);

// The delimiters text: bytes 0 and 2 separate a tag name from its value,
// bytes 1 and 3 end a value.
using delimitersType = std::string_view;
inline constexpr delimitersType DefaultDelimiters = "= ";

// Appended by Digest to a non-empty comments result.
inline constexpr std::string_view CommentCloser = "*/";

// One or two bytes, held inline.
struct ByteList {
  std::array<char, 2> bytes{};
  uint8_t size = 0;

  std::string_view view() const { return std::string_view(bytes.data(), size); }
  bool contains(char c) const {
    for (uint8_t i = 0; i < size; ++i)
      if (bytes[i] == c) return true;
    return false;
  }
  bool operator==(const ByteList& o) const { return view() == o.view(); }
};

namespace detail {

// Bytes first and first + 2 of a delimiters text (the second only when the
// text has four bytes and it differs from the first).
constexpr ByteList delimiterBytes(delimitersType delimiters, size_t first) {
  if (delimiters.size() < 2) delimiters = DefaultDelimiters;
  ByteList list;
  list.bytes[0] = delimiters[first];
  list.size = 1;
  if (delimiters.size() == 4 && delimiters[first] != delimiters[first + 2]) {
    list.bytes[1] = delimiters[first + 2];
    list.size = 2;
  }
  return list;
}

}  // namespace detail

// Separator and split bytes of a delimiters text. A text shorter than two
// bytes cannot name a split, so DefaultDelimiters is used instead of it.
constexpr ByteList GetSeparator(delimitersType delimiters) { return detail::delimiterBytes(delimiters, 0); }
constexpr ByteList GetSplit(delimitersType delimiters) { return detail::delimiterBytes(delimiters, 1); }

}  // namespace ov::digest
