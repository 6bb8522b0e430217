#include "digest/comments.h"

#include <cstring>
#include <string_view>

#include "digest/flags.h"
#include "digest/scanners.h"

namespace ov::digest {
namespace {

// Trimming of tag texts: tab, line feed, vertical tab, form feed, carriage
// return and space only (narrower than the engine's whitespace class).
constexpr bool isTrimByte(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

std::span<char> trim(std::span<char> s) {
  size_t b = 0, e = s.size();
  while (b < e && isTrimByte(s[b])) ++b;
  while (e > b && isTrimByte(s[e - 1])) --e;
  return s.subspan(b, e - b);
}

constexpr bool isQuotePair(char c) { return c == '"' || c == '`' || c == '\''; }

constexpr bool isTagNameByte(char c) { return isWordByte(c) || c == '-' || c == '.'; }

std::string_view asView(std::span<const char> s) { return std::string_view(s.data(), s.size()); }

// Index of the first "*/" that starts at index 2 or later, or npos.
size_t findCommentEnd(std::string_view s) {
  for (size_t i = 2; i + 1 < s.size(); ++i) {
    const void* hit = std::memchr(s.data() + i, '*', s.size() - 1 - i);
    if (hit == nullptr) return std::string_view::npos;
    i = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
    if (s[i + 1] == '/') return i;
  }
  return std::string_view::npos;
}

void collectBody(std::string_view body, std::string& comments) {
  if (body.empty()) return;
  if (comments.empty()) comments.append("/* ");
  comments.append(body);
  if (comments.back() != ' ') comments.push_back(' ');
}

std::span<char> tagNameText(std::span<char> name, uint32_t flags) {
  if ((flags & FlagRawTags) != 0 && (flags & FlagDigestTagNames) == 0) return trim(name);
  return digestValue(name, (flags & FlagDigestTagNames) != 0);
}

std::span<char> tagValueText(std::span<char> value, uint32_t flags) {
  value = trim(value);
  while (value.size() >= 2 && isQuotePair(value.front()) && value.front() == value.back())
    value = trim(value.subspan(1, value.size() - 2));
  if ((flags & FlagRawTags) != 0 && (flags & FlagDigestTagValues) == 0) return value;
  return digestValue(value, (flags & FlagDigestTagValues) != 0);
}

// Finds name<separator>value pairs in span[bodyStart, bodyEnd).
void scanTags(std::span<char> span, size_t bodyStart, size_t bodyEnd, Tags& tags,
              const ByteList& separators, const ByteList& splits, uint32_t flags) {
  const size_t scanEnd = isWhitespace(span[bodyEnd - 1]) ? bodyEnd - 1 : bodyEnd;
  const std::string_view text(span.data(), scanEnd);
  size_t pos = bodyStart;
  while (pos < scanEnd) {
    const ptrdiff_t found = indexBytes(text.substr(pos), separators.view());
    if (found <= 0) return;
    const size_t sep = pos + static_cast<size_t>(found);

    size_t nameStart = sep;
    while (nameStart > pos && isTagNameByte(span[nameStart - 1])) --nameStart;
    if (nameStart == sep) {
      pos = sep + 1;
      continue;
    }
    const bool bracketed = nameStart > pos && span[nameStart - 1] == '[';
    if (sep + 1 < scanEnd && separators.contains(span[sep + 1])) {
      pos = sep + 2;
      continue;
    }

    const size_t valueStart = sep + 1;
    const ptrdiff_t split = indexBytes(text.substr(valueStart), splits.view());
    const size_t valueEnd = split < 0 ? scanEnd : valueStart + static_cast<size_t>(split);
    size_t valueStop = valueEnd;
    if (bracketed && valueStop > valueStart && span[valueStop - 1] == ']') --valueStop;
    pos = valueEnd + 1;
    if (valueStop == valueStart) continue;

    const std::span<char> name = tagNameText(span.subspan(nameStart, sep - nameStart), flags);
    if (name.empty()) continue;
    const std::span<char> value =
        tagValueText(span.subspan(valueStart, valueStop - valueStart), flags);
    if (value.empty()) continue;
    tags.push_back(Tag{std::string(asView(name)), std::string(asView(value))});
  }
}

}  // namespace

CommentSkip skipDashStarComment(std::span<char> span, Tags& tags, const ByteList& separators,
                                const ByteList& splits, uint32_t flags, std::string& comments) {
  return skipDashStarComment(span, findCommentEnd(std::string_view(span.data(), span.size())), tags, separators,
                             splits, flags, comments);
}

CommentSkip skipDashStarComment(std::span<char> span, size_t close, Tags& tags, const ByteList& separators,
                                const ByteList& splits, uint32_t flags, std::string& comments) {
  const std::string_view text(span.data(), span.size());
  const bool collect = (flags & FlagCollectComments) != 0;
  if (close == std::string_view::npos) {
    if (collect && text.size() > 2) collectBody(text.substr(2), comments);
    return CommentSkip{span.size(), false};
  }
  const size_t bodyLength = close - 2;
  if (collect) collectBody(text.substr(2, bodyLength), comments);
  if (bodyLength >= 3) scanTags(span, 2, close, tags, separators, splits, flags);
  const size_t n = skipWhitespace(text.substr(close + 2));
  return CommentSkip{close + 2 + n, n > 0};
}

std::span<char> digestValue(std::span<char> bytes, bool aggressive) {
  if (!aggressive) {
    size_t w = 0;
    for (char c : bytes) {
      if (isLower(c) || isDigit(c) || c == '_') {
        bytes[w++] = c;
      } else if (isUpper(c)) {
        bytes[w++] = toLowerByte(c);
      } else if (w > 0 && bytes[w - 1] != '_') {
        bytes[w++] = '_';
      }
    }
    return bytes.first(w);
  }

  const WordPlus wp = skipWordPlus(bytes);
  if (wp.end == 0 || wp.firstDigit == 0) return bytes.first(0);
  if (wp.hexRunStart == 0 && bytes.size() >= 4) return bytes.first(0);
  size_t cut = wp.end;
  if (wp.firstDigit > 0) {
    cut = static_cast<size_t>(wp.firstDigit);
    if (wp.hexRunStart > 0 && wp.hexRunStart < wp.firstDigit) cut = static_cast<size_t>(wp.hexRunStart);
  } else if (wp.hexRunStart > 0 && wp.end - static_cast<size_t>(wp.hexRunStart) >= 4) {
    cut = static_cast<size_t>(wp.hexRunStart);
  }
  if (cut == bytes.size()) return bytes;
  if (bytes[cut - 1] == '_') return bytes.first(cut);
  bytes[cut] = '_';
  return bytes.first(cut + 1);
}

}  // namespace ov::digest
