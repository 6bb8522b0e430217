#pragma once

// Byte classes of the SQL digest engine and the small scanners built on
// them. Every scanner looks at a span that starts where the caller stands and
// returns a count or an index relative to that start. None of them allocates
// and none reads outside its span, whatever the bytes are.

#include <array>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ov::digest {

// Membership bits of the byte-class table.
enum ByteClass : uint16_t {
  ClassWhitespace = 1u << 0,  // 0x00..0x20 and 0xA0
  ClassWord = 1u << 1,        // [0-9A-Za-z_]
  ClassAlnum = 1u << 2,       // [0-9A-Za-z]
  ClassLetter = 1u << 3,      // [A-Za-z]
  ClassUpper = 1u << 4,       // [A-Z]
  ClassLower = 1u << 5,       // [a-z]
  ClassDigit = 1u << 6,       // [0-9]
  ClassHexDigit = 1u << 7,    // [0-9A-Fa-f]
  ClassHexLetter = 1u << 8,   // [A-Fa-f]
  ClassSign = 1u << 9,        // '+', '-'
  ClassListStop = 1u << 10,   // bytes that end a value list at level 0
};

namespace detail {

consteval std::array<uint16_t, 256> makeByteClasses() {
  std::array<uint16_t, 256> t{};
  for (int b = 0; b <= 0x20; ++b) t[b] |= ClassWhitespace;
  t[0xA0] |= ClassWhitespace;
  for (int b = '0'; b <= '9'; ++b) t[b] |= ClassWord | ClassAlnum | ClassDigit | ClassHexDigit;
  for (int b = 'A'; b <= 'Z'; ++b) t[b] |= ClassWord | ClassAlnum | ClassLetter | ClassUpper;
  for (int b = 'a'; b <= 'z'; ++b) t[b] |= ClassWord | ClassAlnum | ClassLetter | ClassLower;
  for (int b = 'A'; b <= 'F'; ++b) t[b] |= ClassHexDigit | ClassHexLetter;
  for (int b = 'a'; b <= 'f'; ++b) t[b] |= ClassHexDigit | ClassHexLetter;
  t[static_cast<unsigned char>('_')] |= ClassWord;
  t[static_cast<unsigned char>('+')] |= ClassSign;
  t[static_cast<unsigned char>('-')] |= ClassSign;
  for (unsigned char c : std::string_view("\"#%*+-/;<=>_`")) t[c] |= ClassListStop;
  for (int b = '0'; b <= '9'; ++b) t[b] |= ClassListStop;
  for (int b = 'A'; b <= 'Z'; ++b) t[b] |= ClassListStop;
  for (int b = 'a'; b <= 'z'; ++b) t[b] |= ClassListStop;
  return t;
}

}  // namespace detail

inline constexpr std::array<uint16_t, 256> byteClasses = detail::makeByteClasses();

constexpr bool hasClass(char c, uint16_t cls) {
  return (byteClasses[static_cast<unsigned char>(c)] & cls) != 0;
}
constexpr bool isWhitespace(char c) { return hasClass(c, ClassWhitespace); }
constexpr bool isWordByte(char c) { return hasClass(c, ClassWord); }
constexpr bool isAlphanumeric(char c) { return hasClass(c, ClassAlnum); }
constexpr bool isLetter(char c) { return hasClass(c, ClassLetter); }
constexpr bool isUpper(char c) { return hasClass(c, ClassUpper); }
constexpr bool isLower(char c) { return hasClass(c, ClassLower); }
constexpr bool isDigit(char c) { return hasClass(c, ClassDigit); }
constexpr bool isHexDigit(char c) { return hasClass(c, ClassHexDigit); }
constexpr bool isHexLetter(char c) { return hasClass(c, ClassHexLetter); }
constexpr bool isSign(char c) { return hasClass(c, ClassSign); }
constexpr bool isListStop(char c) { return hasClass(c, ClassListStop); }

// A letter or '$' as it is written inside a run of them in a name (letters
// lower-cased), and 0 for every byte that ends the run.
inline constexpr std::array<char, 256> kLoweredRunBytes = [] {
  std::array<char, 256> t{};
  for (int b = 0; b < 256; ++b) {
    if ((byteClasses[b] & ClassLetter) != 0) t[b] = static_cast<char>(b | 0x20);
  }
  t['$'] = '$';
  return t;
}();

// Copies the run of letters and '$' at src to dst, lower-cased, reading at
// most n bytes, and returns its length. dst may lie at or before src: each
// byte is written after the bytes before it were read. Four bytes a turn,
// so that a byte costs its lookup, test and store and little more.
[[gnu::always_inline]] inline size_t copyLetterRun(const char* src, char* dst, size_t n) {
  const auto lowered = [src](size_t i) { return kLoweredRunBytes[static_cast<unsigned char>(src[i])]; };
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    char c = lowered(i);
    if (c == 0) return i;
    dst[i] = c;
    if ((c = lowered(i + 1)) == 0) return i + 1;
    dst[i + 1] = c;
    if ((c = lowered(i + 2)) == 0) return i + 2;
    dst[i + 2] = c;
    if ((c = lowered(i + 3)) == 0) return i + 3;
    dst[i + 3] = c;
  }
  for (; i < n; ++i) {
    const char c = lowered(i);
    if (c == 0) return i;
    dst[i] = c;
  }
  return i;
}

// Copies the run of letters and '$' at buf[r] to buf[w], lower-cased, up to
// end, and advances r and w past it. w must not be ahead of r: every byte
// then lands where input has already been read.
inline void copyLoweredRun(char* buf, size_t& r, size_t& w, size_t end) {
  const size_t n = r < end ? copyLetterRun(buf + r, buf + w, end - r) : 0;
  r += n;
  w += n;
}

// 'A'..'Z' to 'a'..'z'; every other byte unchanged.
constexpr char toLowerByte(char c) { return isUpper(c) ? static_cast<char>(c + 32) : c; }

// Counting scanners: the number of leading bytes of the class.
inline size_t skipWhitespace(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isWhitespace(s[i])) ++i;
  return i;
}
size_t skipNonwhitespace(std::string_view s);
size_t skipAlphanumeric(std::string_view s);
size_t skipDigitLiteral(std::string_view s);
size_t skipHexLiteral(std::string_view s);
// Word bytes, with '$' also accepted at every index but the first.
size_t skipWord(std::string_view s);

// Result of skipWordPlus; -1 marks "not found".
struct WordPlus {
  size_t end = 0;
  ptrdiff_t firstDigit = -1;
  ptrdiff_t hexRunStart = -1;

  bool operator==(const WordPlus&) const = default;
};

// Scans a run of [0-9A-Za-z_:=], lower-casing letters and turning ':' and '='
// into '_' in place. Reports where the run ends, where its first digit is and
// where its trailing hexadecimal-looking run starts.
WordPlus skipWordPlus(std::span<char> s);

// Number of trailing bytes of s that are hex digits or '?'.
size_t skipHexLiteralSuffix(std::string_view s);

// A number run in a name becomes one '?'. readLength: the input bytes it
// takes (a digit run; without keepHex, a hexadecimal run). mergedTail: how
// many bytes at the end of the digest written so far merge into it (a
// hexadecimal-looking tail, or a lone '?', which the '?' replaces).
struct NumberRun {
  size_t readLength = 0;
  size_t mergedTail = 0;
};
inline NumberRun numberRunAt(std::string_view input, std::string_view written, bool keepHex) {
  if (keepHex) return {skipDigitLiteral(input), 0};
  const size_t n = skipHexLiteral(input);
  const size_t tail = skipHexLiteralSuffix(written);
  if (tail > 1 || n > 1) return {n, tail};
  if (tail == 1 && written.back() == '?') return {n, 1};
  return {n, 0};
}

// True when s starts with a run of hex letters directly followed by a digit.
bool hexLookahead(std::string_view s);

// Length of the number literal at the start of s, or 0. out is the digest
// written so far; only its last byte is looked at.
size_t skipNumberLiteral(std::string_view s, std::string_view out);

// s starts at an opening quote (not examined). Returns the index just past
// the closing quote of the last literal of a run of adjacent literals joined
// by whitespace, or s.size() when the literal is not closed. alt (0 = none)
// is a second quote byte whose literals may also join the run; doubled makes
// two apostrophes stand for one inside an apostrophe-quoted literal.
size_t skipStringliteralRun(std::string_view s, char quote, char alt, bool doubled);

// The same. Most literals and quoted names end at their first closing
// quote, with no backslash before it and no literal joined to it (no quote
// byte after the whitespace that follows it): that case is settled here
// with one search, the rest by skipStringliteralRun.
inline size_t skipStringliteral(std::string_view s, char quote, char alt, bool doubled) {
  const size_t n = s.size();
  if (n < 3) return skipStringliteralRun(s, quote, alt, doubled);
  const void* hit = std::memchr(s.data() + 1, static_cast<unsigned char>(quote), n - 1);
  if (hit == nullptr) return n;
  const size_t c = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
  if (s[c - 1] != '\\') {
    size_t next = c + 1;
    while (next < n && isWhitespace(s[next])) ++next;
    if (next == n || (s[next] != quote && (alt == 0 || s[next] != alt))) return c + 1;
  }
  return skipStringliteralRun(s, quote, alt, doubled);
}

// Smallest index in s of any byte of set, or -1 (also for an empty set).
ptrdiff_t indexBytes(std::string_view s, std::string_view set);

// '=', '>', '<', '+', '-', '*', '/' and '%'.
constexpr bool isValueOperator(char c) {
  switch (c) {
    case '=': case '>': case '<': case '+': case '-': case '*': case '/': case '%':
      return true;
    default:
      return false;
  }
}

}  // namespace ov::digest
