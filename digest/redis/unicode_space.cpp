#include "digest/redis/unicode_space.h"

namespace ov::redis {
namespace {

bool isAsciiSpace(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// Length of the encoded non-ASCII white-space character starting at the
// front of text, or 0. UTF-8 is self-synchronising, so matching the encoded
// bytes is the same as decoding the first character.
size_t leadingWideSpace(std::string_view t) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(t[i]); };
  if (t.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (t.size() < 3) return 0;
  if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (b(0) == 0xE2 && b(1) == 0x80) {
    unsigned char c = b(2);
    if ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF) return 3;
  }
  if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Same as leadingWideSpace, for the character ending the text. A valid
// sequence found at the end is the last character whatever precedes it.
size_t trailingWideSpace(std::string_view t) {
  if (t.size() >= 2 && leadingWideSpace(t.substr(t.size() - 2)) == 2) return 2;
  if (t.size() >= 3 && leadingWideSpace(t.substr(t.size() - 3)) == 3) return 3;
  return 0;
}

}  // namespace

std::string_view trimUnicodeSpace(std::string_view text) {
  for (;;) {
    if (text.empty()) return text;
    if (isAsciiSpace(static_cast<unsigned char>(text.front()))) {
      text.remove_prefix(1);
    } else if (size_t n = leadingWideSpace(text)) {
      text.remove_prefix(n);
    } else {
      break;
    }
  }
  for (;;) {
    if (text.empty()) return text;
    if (isAsciiSpace(static_cast<unsigned char>(text.back()))) {
      text.remove_suffix(1);
    } else if (size_t n = trailingWideSpace(text)) {
      text.remove_suffix(n);
    } else {
      break;
    }
  }
  return text;
}

}  // namespace ov::redis
