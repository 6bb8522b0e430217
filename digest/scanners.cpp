/*
 * Measures the words, digit runs, numbers and quoted literals that a span starts with, mostly by
 * testing bytes against the class table. The number scanner builds on the digit and hex ones, and
 * also looks at the digest written so far to tell a fraction from a qualified name. skipWordPlus
 * alone changes the bytes it passes over.
 */
#include "digest/scanners.h"

#include <cstring>

namespace ov::digest {
namespace {

size_t countClass(std::string_view s, uint16_t cls) {
  size_t i = 0;
  while (i < s.size() && hasClass(s[i], cls)) ++i;
  return i;
}

}  // namespace

size_t skipNonwhitespace(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && !isWhitespace(s[i])) ++i;
  return i;
}

size_t skipAlphanumeric(std::string_view s) { return countClass(s, ClassAlnum); }
size_t skipDigitLiteral(std::string_view s) { return countClass(s, ClassDigit); }
size_t skipHexLiteral(std::string_view s) { return countClass(s, ClassHexDigit); }

size_t skipWord(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (isWordByte(s[i]) || (i > 0 && s[i] == '$'))) ++i;
  return i;
}

WordPlus skipWordPlus(std::span<char> s) {
  WordPlus r;
  size_t i = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (isDigit(c)) {
      if (r.firstDigit < 0) r.firstDigit = static_cast<ptrdiff_t>(i);
      if (r.hexRunStart < 0) r.hexRunStart = static_cast<ptrdiff_t>(i);
      continue;
    }
    // Like '_', these leave hexRunStart alone, so a run goes on across them: "a:b" reports 0.
    if (c == ':' || c == '=') {
      s[i] = '_';
      continue;
    }
    if (c == '_') continue;
    if (!isLetter(c)) break;
    c = toLowerByte(c);
    s[i] = c;
    // Tested after lower-casing, so 'F' passes and 'G' does not. In "Ab=12x3" the run begun at 0
    // is dropped at 'x' and starts again at 6.
    if (c > 'f') {
      r.hexRunStart = -1;
    } else if (r.hexRunStart < 0) {
      r.hexRunStart = static_cast<ptrdiff_t>(i);
    }
  }
  r.end = i;
  return r;
}

size_t skipHexLiteralSuffix(std::string_view s) {
  size_t n = 0;
  while (n < s.size()) {
    char c = s[s.size() - 1 - n];
    if (!isHexDigit(c) && c != '?') break;
    ++n;
  }
  return n;
}

bool hexLookahead(std::string_view s) {
  if (s.empty() || !isHexLetter(s[0])) return false;
  for (size_t i = 1; i < s.size(); ++i) {
    if (isDigit(s[i])) return true;
    if (!isHexLetter(s[i])) return false;
  }
  return false;
}

size_t skipNumberLiteral(std::string_view s, std::string_view out) {
  const size_t n = s.size();
  size_t i = (n > 0 && isSign(s[0])) ? 1 : 0;

  // 0x... and 0b... (lower-case marker only); hex digits follow either.
  if (n - i >= 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'b')) {
    // The marker counts even with no digits after it: "0x" gives 2, but "0xg" gives 0 because a
    // word byte follows.
    i += 2;
    i += skipHexLiteral(s.substr(i));
    if (i == n) return i;
    return isWordByte(s[i]) ? 0 : i;
  }

  const size_t digitsStart = i;
  i += skipDigitLiteral(s.substr(i));
  bool sawDigit = i > digitsStart;
  if (i < n && s[i] == '.') {
    // A dot right after a name or placeholder qualifies a name.
    if (i == 0 && !out.empty() && (out.back() == '?' || isWordByte(out.back()))) return 0;
    ++i;
    size_t frac = skipDigitLiteral(s.substr(i));
    sawDigit = sawDigit || frac > 0;
    i += frac;
  }
  // A digit on either side of the dot is enough, so "1." and ".5" pass while "+" and "." do not.
  if (!sawDigit) return 0;
  if (i == n) return i;
  if (s[i] == 'e' || s[i] == 'E') {
    // The exponent may lack digits: "1e-" gives 3, whereas "1ex" gives 0.
    size_t j = i + 1;
    if (j < n && isSign(s[j])) ++j;
    j += skipDigitLiteral(s.substr(j));
    if (j == n) return j;
    return isWordByte(s[j]) ? 0 : j;
  }
  return isWordByte(s[i]) ? 0 : i;
}

size_t skipStringliteralRun(std::string_view s, char quote, char alt, bool doubled) {
  const size_t n = s.size();
  if (n == 0) return 0;
  const size_t last = n - 1;
  size_t i = 1;
  while (i < last) {
    const void* hit = std::memchr(s.data() + i, static_cast<unsigned char>(quote), n - i);
    if (hit == nullptr) return n;
    const size_t c = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
    // Tested before the backslashes are counted, which decides 'x\''y': with doubled set both
    // apostrophes are passed and the result is 7; without it the first is escaped, the second
    // closes, and the result is 5.
    if (doubled && quote == '\'' && c < last && s[c + 1] == '\'') {
      i = c + 2;
      continue;
    }
    size_t backslashes = 0;
    while (backslashes < c && s[c - 1 - backslashes] == '\\') ++backslashes;
    // An odd count leaves one backslash to escape this quote; an even count pairs off and the
    // quote closes.
    if (backslashes % 2 == 1) {
      i = c + 1;
      continue;
    }
    // c + 1 may equal n, which substr accepts; the next test then returns before s[c + j + 1] is
    // read.
    const size_t j = skipWhitespace(s.substr(c + 1));
    if (c + j >= last) return c + 1;
    const char b = s[c + j + 1];
    if (b == quote) {
      i = c + j + 2;
      continue;
    }
    if (alt != 0 && b == alt) {
      // The swap makes the joined literal close on its own quote and lets the former one join
      // after it.
      std::swap(quote, alt);
      i = c + j + 2;
      continue;
    }
    return c + 1;
  }
  // Reached when i is at or past the last byte; the result is n whether that byte closes the
  // literal, as in '', or not.
  return n;
}

ptrdiff_t indexBytes(std::string_view s, std::string_view set) {
  if (set.empty() || s.empty()) return -1;
  if (set.size() == 1) {
    const void* hit = std::memchr(s.data(), static_cast<unsigned char>(set[0]), s.size());
    return hit == nullptr ? -1 : static_cast<const char*>(hit) - s.data();
  }
  // One pass that stops at the first member, so the cost is the distance to
  // the hit rather than the span length per byte of the set.
  for (size_t i = 0; i < s.size(); ++i) {
    if (set.find(s[i]) != std::string_view::npos) return static_cast<ptrdiff_t>(i);
  }
  return -1;
}

}  // namespace ov::digest
