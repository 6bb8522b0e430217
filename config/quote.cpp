/*
 * Turns arbitrary bytes into readable text for messages and listings. quote walks the text rune by
 * rune and relies on isPrintable to decide what is copied and what is escaped; quoteClipped
 * shortens long input first and adds its full size through groupedDigits. padRight aligns columns
 * by rune count.
 */
#include "config/quote.h"

#include <algorithm>
#include <iterator>

#include "config/utf8.h"

namespace ov::config {

namespace {

// Both ends are inclusive.
struct Range {
  char32_t lo, hi;
};

// Unprintable code points above ASCII, sorted and disjoint.
constexpr Range kUnprintable[] = {
    {0x0080, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},
    {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB},   {0xFFFE, 0xFFFF},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0x1FFFE, 0x1FFFF}, {0x2FFFE, 0x2FFFF}, {0x3FFFE, 0x3FFFF},
    {0x40000, 0xDFFFF}, {0xE0000, 0xE00FF}, {0xE01F0, 0x10FFFF},
};

constexpr char kHex[] = "0123456789abcdef";

// Writes exactly the given number of digits, highest first; bits above them are lost, so callers
// choose a width that fits the value.
void appendHex(std::string& out, uint32_t v, int digits) {
  for (int i = digits - 1; i >= 0; --i) out.push_back(kHex[(v >> (4 * i)) & 0xF]);
}

}  // namespace

bool isPrintable(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if (r > 0x10FFFF) return false;
  const Range* end = std::end(kUnprintable);
  // Finds the first range that starts after r, so only the one before it can contain r. For 0xE9
  // that is 0xAD to 0xAD, which ends below it, so the rune is printable.
  const Range* it = std::upper_bound(std::begin(kUnprintable), end, r,
                                     [](char32_t v, const Range& g) { return v < g.lo; });
  if (it == std::begin(kUnprintable)) return true;
  --it;
  return r > it->hi;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    DecodedRune d = decodeRune(text, i);
    // Only one byte is consumed, so decoding resumes at the next one; a byte 0xFF becomes \xff.
    if (!d.valid) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text[i]), 2);
      i += 1;
      continue;
    }
    const char32_t r = d.rune;
    if (r == '"' || r == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(r));
    } else if (isPrintable(r)) {
      out.append(text.substr(i, d.size));
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < 0x20 || r == 0x7F) {
            out += "\\x";
            appendHex(out, r, 2);
          } else if (r < 0x10000) {
            out += "\\u";
            appendHex(out, r, 4);
          } else {
            out += "\\U";
            appendHex(out, r, 8);
          }
      }
    }
    i += d.size;
  }
  out.push_back('"');
  return out;
}

std::string quoteClipped(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return quote(text);
  size_t cut = maxBytes;
  // Steps back over UTF-8 continuation bytes to avoid splitting a rune: "aé" has 3 bytes, and a
  // limit of 2 moves the cut to 1. text[cut] exists because the text is longer than maxBytes.
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
  return quote(text.substr(0, cut)) + "... (" + groupedDigits(text.size()) + " bytes)";
}

std::string groupedDigits(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one at i = 1 and i
    // = 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string padRight(std::string_view text, size_t width) {
  std::string out(text);
  size_t n = runeCount(text);
  // Text already as wide as width stays whole; the test also keeps the unsigned subtraction from
  // wrapping.
  if (n < width) out.append(width - n, ' ');
  return out;
}

}  // namespace ov::config
