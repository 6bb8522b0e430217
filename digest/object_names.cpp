#include "digest/object_names.h"

#include <array>
#include <string_view>

#include "digest/scanners.h"
#include "digest/settings.h"

#include <re2/re2.h>

namespace ov::digest {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (toLowerByte(a[i]) != toLowerByte(b[i])) return false;
  return true;
}

std::string_view asView(std::span<const char> s) { return std::string_view(s.data(), s.size()); }

// Output of a quoted name being digested: the view, the read and write
// indexes and the end of the name token.
struct NameCursor {
  std::span<char> view;
  size_t r;
  size_t w;
  size_t end;
  bool keepHex;
  const TextList& prefixes;
  const PrefixFilter& filter;
};

void writeLowered(NameCursor& c, size_t from, size_t count) {
  for (size_t i = 0; i < count; ++i) c.view[c.w++] = toLowerByte(c.view[from + i]);
}

// Positions after a step taken out of line (so that the body's own
// positions stay in registers).
struct NamePositions {
  size_t r;
  size_t w;
};

// A digit run (or, digesting hex, a hex run) at r becomes one '?'; a
// hexadecimal-looking tail already written merges into it.
[[gnu::noinline]] NamePositions replaceNumberRun(char* view, size_t r, size_t w, size_t end, bool keepHex) {
  const NumberRun run = numberRunAt(std::string_view(view + r, end - r), std::string_view(view, w), keepHex);
  w -= run.mergedTail;
  view[w++] = '?';
  return NamePositions{r + run.readLength, w};
}

// The prefix-collapse rule at r; r is unchanged when no prefix matches.
[[gnu::noinline]] NamePositions collapseNamePrefix(const TextList& prefixes, std::span<char> view, size_t r,
                                                   size_t w, size_t end) {
  const PrefixCollapse p = collapsePrefix(prefixes, view, r, w, end, end);
  return p.matched ? NamePositions{r + p.consumed, w + p.written} : NamePositions{r, w};
}

// Digests the name bytes from c.r up to c.end, the closing quote included.
// The input byte before r is tracked separately: with the name at the
// start of the view, output may already stand where it was read.
void digestNameBody(NameCursor& c) {
  char* const view = c.view.data();
  const size_t end = c.end;
  const bool keepHex = c.keepHex;
  size_t r = c.r;
  size_t w = c.w;
  bool afterDot = true;
  char before = view[r - 1];
  while (r < end) {
    if (afterDot && c.filter.mayMatch(view[r], r + 1 < end ? view[r + 1] : 0)) {
      const NamePositions p = collapseNamePrefix(c.prefixes, c.view, r, w, end);
      if (p.r != r) {
        // The skipped tail takes every word byte, so no hex letter follows
        // and the byte before the next one never counts as '_'.
        before = 0;
        r = p.r;
        w = p.w;
        afterDot = false;
        continue;
      }
    }
    const char b = view[r];
    const char prev = before;
    afterDot = b == '.';
    before = b;
    // The first rule that applies wins: an upper-case letter is only
    // lowered, so it never starts a hex run; a lower-case one may.
    if (isDigit(b) || (!keepHex && isHexLetter(b) && !isUpper(b) && prev == '_' &&
                       hexLookahead(std::string_view(view + r, end - r)))) {
      const NamePositions p = replaceNumberRun(view, r, w, end, keepHex);
      r = p.r;
      w = p.w;
      continue;
    }
    view[w++] = toLowerByte(b);
    ++r;
    if (kLoweredRunBytes[static_cast<unsigned char>(b)] == 0) continue;
    // The rest of a run of letters and '$': the byte before each is no '_',
    // so none starts a hex run, and none is a dot.
    copyLoweredRun(view, r, w, end);
    before = view[r - 1];
  }
  c.r = r;
  c.w = w;
}

}  // namespace

PrefixCollapse collapsePrefix(const TextList& prefixes, std::span<char> view, size_t readIdx, size_t writeIdx,
                              size_t matchLimit, size_t wordLimit) {
  PrefixCollapse result;
  if (readIdx >= matchLimit) return result;
  const std::string_view input(view.data() + readIdx, matchLimit - readIdx);
  for (const std::string_view prefix : prefixes) {
    // The prefix needs at least one more byte after it.
    if (prefix.empty() || prefix.size() >= input.size()) continue;
    if (toLowerByte(input[0]) != toLowerByte(prefix[0])) continue;
    if (!equalsIgnoringCase(input.substr(0, prefix.size()), prefix)) continue;
    prefix.copy(view.data() + writeIdx, prefix.size());
    const size_t tailStart = readIdx + prefix.size();
    const size_t tail =
        tailStart < wordLimit ? skipWord(std::string_view(view.data() + tailStart, wordLimit - tailStart)) : 0;
    result.matched = true;
    result.consumed = prefix.size() + tail;
    result.written = prefix.size();
    if (tail > 0) {
      view[writeIdx + prefix.size()] = '?';
      ++result.written;
    }
    return result;
  }
  return result;
}

size_t preservedLiteralLength(const re2::RE2* re, std::string_view text) {
  if (re == nullptr) return 0;
  // The leftmost match starts at the first byte exactly when a match anchored
  // there exists, and leftmost-first picks the same one; anchoring keeps the
  // search from running over the rest of the text.
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece match;
  if (!re->Match(input, 0, input.size(), RE2::ANCHOR_START, &match, 1)) return 0;
  return match.size();
}

ObjectNameCopy copyObjectName(const EngineSettings& settings, std::span<char> view, size_t pos, ptrdiff_t room,
                              bool keepHex) {
  if (pos >= view.size()) return ObjectNameCopy{pos, 0, 0};
  const char q = view[pos];
  const char closing = q == '[' ? ']' : q;
  const size_t end =
      pos + skipStringliteral(asView(view.subspan(pos)), closing, 0, false);
  const size_t e = end - pos;
  view[0] = q;

  const PrefixFilter& filter = settings.CollapsePrefixes.filter();
  if (!settings.PreserveAllLiterals && settings.PreserveLiteralRegexp == nullptr &&
      copyPlainName(view.data() + pos, e, closing, filter, view.data())) {
    const size_t written = static_cast<ptrdiff_t>(e) > room ? 1 : e;
    return ObjectNameCopy{end, written, written > 1 ? 0 : written};
  }
  NameCursor c{view, pos + 1, 1, end, keepHex, settings.CollapsePrefixes, filter};
  if (settings.PreserveAllLiterals) {
    writeLowered(c, pos + 1, e - 1);
    return ObjectNameCopy{end, e, e};
  }

  size_t h = 1;
  if (settings.PreserveLiteralRegexp != nullptr && e > 2) {
    const size_t bodyLength = e - 2;
    const size_t m = preservedLiteralLength(settings.PreserveLiteralRegexp.get(), asView(view.subspan(pos + 1, bodyLength)));
    // A name kept whole is copied as written and, like every name kept
    // verbatim, is not listed as a table.
    if (m == bodyLength) {
      writeLowered(c, pos + 1, e - 1);
      return ObjectNameCopy{end, e, e};
    }
    if (m > 0) {
      writeLowered(c, pos + 1, m);
      h = m + 1;
      c.r = pos + 1 + m;
    }
  }

  digestNameBody(c);

  const size_t written = static_cast<ptrdiff_t>(c.w) > room ? h : c.w;
  // A table list shows the name from the byte before the digested part (the
  // opening quote, or the last byte kept verbatim).
  return ObjectNameCopy{c.r, written, h < written ? h - 1 : written};
}

}  // namespace ov::digest
