#pragma once

// Words (names and keywords): prefix collapse, preserved literals, the
// word's bytes, literal keywords, then subqueries and clause tracking.
//
// Included by the main loop's file alone: the word is the commonest token,
// and with the rule in the loop's translation unit it runs on the loop's
// cursor, in registers, with no call. Its rare steps stay out of line.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "digest/clauses.h"
#include "digest/cursor.h"
#include "digest/flags.h"
#include "digest/limits.h"
#include "digest/lists.h"
#include "digest/object_names.h"
#include "digest/scan_ops.h"
#include "digest/scanners.h"
#include "digest/settings.h"

namespace ov::digest {
namespace word_rule {

// Input and output positions after a step of the word rule taken out of
// line (so that the cursor itself never leaves registers).
struct Moved {
  size_t r;
  size_t w;
};

// A configured prefix and the word bytes after it become the prefix and '?'.
// Out of line: the loop calls it only for a word whose first two bytes can
// start a prefix.
[[gnu::noinline]] inline bool collapseWordPrefix(const EngineSettings& settings, char* buf, size_t bufferLength,
                                                 size_t scanLimit, Moved& at) {
  const PrefixCollapse p =
      collapsePrefix(settings.CollapsePrefixes, std::span<char>(buf, bufferLength), at.r, at.w, scanLimit, bufferLength);
  if (!p.matched) return false;
  at.r += p.consumed;
  at.w += p.written;
  return true;
}

// Copies n input bytes at readPos to writePos, lower-cased.
inline void copyLowered(ScanState& st, size_t n) {
  for (size_t i = 0; i < n; ++i) st.buf[st.writePos + i] = toLowerByte(st.buf[st.readPos + i]);
  st.readPos += n;
  st.writePos += n;
}

// A literal kept as written (lower-cased).
[[gnu::noinline]] inline void copyPreservedLiteral(ScanState& st) {
  const EngineSettings& settings = *st.settings;
  if (settings.PreserveAllLiterals) {
    copyLowered(st, skipWord(unread(st)));
  } else if (settings.PreserveLiteralRegexp) {
    copyLowered(st, preservedLiteralLength(settings.PreserveLiteralRegexp.get(), unread(st)));
  }
}

// A digit run (or a hexadecimal run holding a digit) at r becomes one '?',
// swallowing a hexadecimal-looking tail already written. The run is at
// least one byte long and the tail lies behind w, so the '?' lands behind
// the new read position.
[[gnu::noinline]] inline Moved replaceNumberRun(const char* buf, size_t bufferLength, size_t r, size_t w,
                                                bool keepHex) {
  const NumberRun run =
      numberRunAt(std::string_view(buf + r, bufferLength - r), std::string_view(buf, w), keepHex);
  return Moved{r + run.readLength, w - run.mergedTail};
}

// What a byte does inside a word.
enum class WordByte : uint8_t { End, Letter, Underscore, Digit };

inline constexpr std::array<WordByte, 256> kWordBytes = [] {
  std::array<WordByte, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (isLetter(c)) t[b] = WordByte::Letter;
    if (isDigit(c)) t[b] = WordByte::Digit;
  }
  t['$'] = WordByte::Letter;  // '$' continues a run of letters
  t['_'] = WordByte::Underscore;
  return t;
}();

// The word's bytes, lower-cased, with number runs as '?', read up to end.
// Every byte is written behind the read position: a letter, '$' or '_' is
// written as it is read, and a number run writes one '?' for at least one
// byte read. Runs of letters are measured and copied a step of Scan at a
// time.
template <class Scan>
[[gnu::always_inline]] inline Moved wordBytes(char* const buf, size_t r, size_t w, size_t end,
                                              size_t bufferLength, bool keepHex) {
  while (r < end) {
    const char b = buf[r];
    const WordByte kind = kWordBytes[static_cast<unsigned char>(b)];
    // A hexadecimal run counts as a number only right after '_'. The byte
    // before r is '_' exactly then: a run of letters or a number leaves a
    // letter, a digit or '?' there, and the word's first byte looks at what
    // precedes the word.
    if (kind == WordByte::Letter &&
        (keepHex || !isHexLetter(b) || r == 0 || buf[r - 1] != '_' ||
         !hexLookahead(std::string_view(buf + r, bufferLength - r)))) {
      const size_t n = Scan::copyLetterRun(buf, r, w, end, bufferLength);
      r += n;
      w += n;
    } else if (kind == WordByte::Underscore) {
      buf[w++] = b;
      ++r;
    } else if (kind != WordByte::End) {
      // A digit, or a hexadecimal letter that starts a number run.
      const Moved m = replaceNumberRun(buf, bufferLength, r, w, keepHex);
      r = m.r;
      w = m.w;
      buf[w++] = '?';
    } else {
      break;
    }
  }
  return Moved{r, w};
}

template <class Scan>
[[gnu::always_inline]] inline void scanWordBytes(Cursor& cur, bool keepHex, size_t end) {
  // A word without digits is copied whole; its hexadecimal runs hold no
  // digit, so none becomes a number.
  if (const size_t n = Scan::copyPlainWord(cur.buf, cur.r, cur.w, end, cur.bufferLength)) {
    cur.r += n;
    cur.w += n;
    return;
  }
  const Moved m = wordBytes<Scan>(cur.buf, cur.r, cur.w, end, cur.bufferLength, keepHex);
  cur.r = m.r;
  cur.w = m.w;
}

// "null" is a literal with FlagNullAsLiteral, or after '='; never after
// IS or IS NOT.
inline bool nullIsLiteral(const Cursor& cur, uint32_t flags) {
  if (cur.w >= 9 && cur.digestEndsWith("is null")) return false;
  if (cur.w >= 13 && cur.digestEndsWith("is not null")) return false;
  if ((flags & FlagNullAsLiteral) != 0) return true;
  return cur.digestEndsWith("=null") || cur.digestEndsWith("= null");
}

// PostgreSQL START_REPLICATION: its argument (other than SLOT) is a literal.
[[gnu::noinline]] inline void replaceReplicationArgument(ScanState& st) {
  size_t p = st.readPos + skipWhitespace(unread(st));
  const size_t n = skipNonwhitespace(inputFrom(st, p));
  if (n == 0) return;
  const std::string_view arg(st.buf + p, n);
  if (n == 4 && toLowerByte(arg[0]) == 's' && toLowerByte(arg[1]) == 'l' && toLowerByte(arg[2]) == 'o' &&
      toLowerByte(arg[3]) == 't') {
    return;
  }
  st.readPos = p + n;
  // " ?" can be one byte longer than a one-byte argument right after the
  // keyword; the '?' is then written without the space so that no unread
  // byte is overwritten.
  if (st.readPos - st.writePos >= 2) emit(st, ' ');
  emit(st, '?');
}

// Four bytes as one number, for comparing a keyword at the end of the digest.
inline uint32_t loadFour(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
consteval uint32_t fourBytes(std::string_view s) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t b = static_cast<unsigned char>(s[i]);
    v |= std::endian::native == std::endian::little ? b << (8 * i) : b << (8 * (3 - i));
  }
  return v;
}

// The last `length` bytes of the digest become '?'.
inline void replaceLastWord(Cursor& cur, size_t length) {
  cur.w -= length;
  cur.buf[cur.w++] = '?';
}

// Literal keywords (null, true, false) at the end of the digest. They all
// end in 'l' or 'e': other words are turned away by their last byte. A
// keyword only shrinks the digest.
inline void replaceLiteralKeywords(Cursor& cur, uint32_t flags) {
  const char last = cur.lastWritten();
  if (last == 'l') {
    if (cur.w >= 6 && loadFour(cur.buf + cur.w - 4) == fourBytes("null") && nullIsLiteral(cur, flags)) {
      replaceLastWord(cur, 4);
    }
  } else if (last == 'e' && cur.w >= 6) {
    if (loadFour(cur.buf + cur.w - 4) == fourBytes("true")) {
      replaceLastWord(cur, 4);
    } else if (cur.w >= 7 && loadFour(cur.buf + cur.w - 4) == fourBytes("alse") && cur.buf[cur.w - 5] == 'f') {
      replaceLastWord(cur, 5);
    }
  }
}

}  // namespace word_rule

// What the word rule reads from the call state for every word, read once
// by the main loop.
struct WordRules {
  size_t end;              // a word may be read up to here (inputLimit)
  bool keepHex;            // FlagKeepHexInObjectNames
  bool pgsql;              // FlagDialectPgSQL: START_REPLICATION
  bool preservesLiterals;  // a preserve-literals setting is on
  bool tracksWords;        // a clause switch watches words

  explicit WordRules(const ScanState& st)
      : end(std::min(st.inputLimit, st.bufferLength)),
        keepHex((st.flagsArg & FlagKeepHexInObjectNames) != 0),
        pgsql((st.flagsArg & FlagDialectPgSQL) != 0),
        preservesLiterals(st.preservesLiterals),
        tracksWords(st.clause.tracksWords) {}
};

// The word at r: a name or a keyword, lower-cased, with its number runs and
// literal keywords as '?', then handed to the clause tracker.
template <class Scan>
[[gnu::always_inline]] inline Step digestWord(ScanState& st, Cursor& cur, const WordRules& rules) {
  using namespace word_rule;
  const char first = cur.buf[cur.r];
  if (st.prefixFilter.mayStart(first) && st.prefixFilter.mayMatch(first, cur.next())) {
    Moved at{cur.r, cur.w};
    if (collapseWordPrefix(*st.settings, cur.buf, cur.bufferLength, cur.scanLimit, at)) {
      cur.r = at.r;
      cur.w = at.w;
      return Step::Continue;
    }
  }
  const size_t wordStart = cur.w;
  if (rules.preservesLiterals) {
    cur.storeTo(st);
    copyPreservedLiteral(st);
    cur.loadFrom(st);
  }
  scanWordBytes<Scan>(cur, rules.keepHex, rules.end);
  replaceLiteralKeywords(cur, st.flags);
  if (rules.pgsql && cur.lastWritten() == 'n' && cur.w - wordStart == 17 &&
      std::string_view(cur.buf + wordStart, 17) == "start_replication" && cur.r < cur.scanLimit) {
    cur.storeTo(st);
    replaceReplicationArgument(st);
    cur.loadFrom(st);
  }
  if (cur.w > cur.scanLimit) {
    cur.storeTo(st);
    trimWordOverLimit(st);
    cur.loadFrom(st);
  }
  // The length test first: it turns most words away. A wordStart past w
  // (a word trimmed at the limit) wraps to a large difference and fails it.
  if (cur.w - wordStart == 6 && wordStart > 0 && std::memcmp(cur.buf + wordStart - 1, "(select", 7) == 0) {
    st.wordStart = wordStart;
    cur.storeTo(st);
    return subqueryRule(st);
  }
  if (!rules.tracksWords || st.inExecComment) {
    // The whitespace rule for the run after the word, without going round
    // the loop: the loop would find the digest behind the input and take
    // the whitespace rule first.
    if (cur.r < cur.scanLimit && isWhitespace(cur.buf[cur.r])) collapseWhitespace<Scan>(cur);
    return Step::Continue;
  }
  st.wordStart = wordStart;
  cur.storeTo(st);
  const Step step = trackClauseWord(st);
  cur.loadFrom(st);
  return step;
}

}  // namespace ov::digest
