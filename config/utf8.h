#pragma once

// Minimal UTF-8 helpers for quoting and JSON output. A byte that does not
// start a well-formed sequence (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF) decodes as an invalid rune of length one.

#include <cstddef>
#include <string>
#include <string_view>

namespace ov::config {

inline constexpr char32_t kRuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune = kRuneError;
  size_t size = 1;
  bool valid = false;
};

// Decodes the rune starting at s[pos]; pos must be below s.size().
DecodedRune decodeRune(std::string_view s, size_t pos);

// Number of runes in s, each invalid byte counting as one.
size_t runeCount(std::string_view s);

// Appends the UTF-8 encoding of r (which must be a valid scalar value).
void appendRune(std::string& out, char32_t r);

// s with every invalid byte replaced by the encoding of U+FFFD.
std::string toValidUtf8(std::string_view s);

}  // namespace ov::config
