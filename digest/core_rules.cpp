// The main loop of the digest core and its rules. The class of the byte at
// readPos picks the rules that can apply; they are tried in a fixed order.
//
// The loop holds the cursor (buffer, read and write positions, limits) in
// locals. Common tokens (words, whitespace runs, single bytes, operators,
// numbers, string literals, line comments) are handled on the cursor; a rule
// that needs the rest of the call state (tags, table names, parenthesis
// marks, nested calls) gets the positions stored into the state first and
// hands them back when it returns. See cursor.h for the bounds.
//
// The loop is built once per scan level (block_scan.h): the runs of words,
// whitespace, literals and line comments are measured a byte at a time, or
// 16 bytes a step with 32-byte steps for long runs where the processor has
// AVX2. A call runs the loop of its level; every level gives the same digest.

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "digest/block_scan.h"
#include "digest/clauses.h"
#include "digest/comments.h"
#include "digest/core_internal.h"
#include "digest/cursor.h"
#include "digest/flags.h"
#include "digest/limits.h"
#include "digest/lists.h"
#include "digest/object_names.h"
#include "digest/scan_ops.h"
#include "digest/scanners.h"
#include "digest/token_classes.h"
#include "digest/word_rule.h"

namespace ov::digest {
namespace {

constexpr char kQuote = '\'';

// --- Rules on the cursor ------------------------------------------------------

// Copies the byte at r: one byte read, one written.
[[gnu::always_inline]] inline void copyByte(Cursor& cur, char c) {
  ++cur.r;
  cur.put(c);
}

// The operator rule, after the operator was copied: the space before it
// goes, and so does whitespace after. It only moves bytes back.
[[gnu::always_inline]] inline void applyOperatorRule(Cursor& cur) {
  if (cur.w > 1 && cur.buf[cur.w - 2] == ' ') {
    cur.buf[cur.w - 2] = cur.buf[cur.w - 1];
    --cur.w;
  }
  cur.skipWhitespaceRun();
}

// After a token handled on the cursor, the whitespace run that follows it,
// if any: the rule the loop would apply next, taken without a round of the
// loop. The token wrote no more than it read, so the digest is behind the
// input as the loop requires.
template <class Scan>
[[gnu::always_inline]] inline void takeWhitespaceAfter(Cursor& cur) {
  if (cur.r < cur.scanLimit && isWhitespace(cur.buf[cur.r])) collapseWhitespace<Scan>(cur);
}

// The rules below keep their scans out of line: the loop holds little more
// than the dispatch and the word rule, so that the compiler keeps the cursor
// in registers. A scan gets the bytes it reads as values and returns where
// the token ends; the cursor is moved inline.

// The length of the quoted literal (or run of joined literals) at the start
// of rest.
[[gnu::noinline]] size_t literalLength(std::string_view rest, char quote, char alt, bool doubled) {
  return skipStringliteral(rest, quote, alt, doubled);
}

// Where the quoted literal (or run of joined literals) that opens at
// buf[r] ends, found a step of Scan at a time. Most literals end at their
// first closing quote, with no backslash before it and no literal joined
// to it: one search for the quote or a backslash settles those; the rest
// are measured from the start by the byte-at-a-time scanner.
template <class Scan>
[[gnu::always_inline]] inline size_t literalEnd(const char* buf, size_t r, size_t bufferLength, char quote, char alt,
                                                bool doubled) {
  const size_t n = bufferLength - r;
  if (n >= 3) {
    const size_t c = Scan::findEither(buf, r + 1, bufferLength, bufferLength, quote, '\\');
    if (c == bufferLength) return bufferLength;  // never closed
    if (buf[c] == quote) {
      size_t next = c + 1;
      while (next < bufferLength && isWhitespace(buf[next])) ++next;
      if (next == bufferLength || (buf[next] != quote && (alt == 0 || buf[next] != alt))) return c + 1;
    }
  }
  return r + skipStringliteralRun(std::string_view(buf + r, n), quote, alt, doubled);
}

// Skips the quoted literal that starts at r and writes one '?'. A literal
// takes at least its opening quote.
template <class Scan>
[[gnu::always_inline]] inline void skipLiteral(Cursor& cur, char quote, char alt, bool doubled) {
  if constexpr (Scan::kWidth == 1) {
    cur.r += literalLength(cur.unread(), quote, alt, doubled);
  } else {
    cur.r = literalEnd<Scan>(cur.buf, cur.r, cur.bufferLength, quote, alt, doubled);
  }
  cur.put('?');
}

// Where a line comment ("--" or "#") that starts at r ends: the whitespace
// run at its line feed, or scanLimit. The search for the line feed starts at
// searchFrom.
[[gnu::noinline]] size_t lineCommentEnd(std::string_view buffer, size_t r, size_t searchFrom, size_t scanLimit) {
  if (r + 2 >= scanLimit || searchFrom >= buffer.size()) return scanLimit;
  const void* lf = std::memchr(buffer.data() + searchFrom, '\n', buffer.size() - searchFrom);
  if (lf == nullptr) return scanLimit;
  size_t end = static_cast<size_t>(static_cast<const char*>(lf) - buffer.data());
  while (end < buffer.size() && isWhitespace(buffer[end])) ++end;
  return end;
}

// The same, with the line feed and the whitespace after it found a step of
// Scan at a time.
template <class Scan>
[[gnu::always_inline]] inline size_t lineCommentEndOf(const Cursor& cur, size_t searchFrom) {
  if constexpr (Scan::kWidth == 1) {
    return lineCommentEnd(std::string_view(cur.buf, cur.bufferLength), cur.r, searchFrom, cur.scanLimit);
  } else {
    if (cur.r + 2 >= cur.scanLimit || searchFrom >= cur.bufferLength) return cur.scanLimit;
    const size_t lf = Scan::find(cur.buf, searchFrom, cur.bufferLength, cur.bufferLength, '\n');
    if (lf == cur.bufferLength) return cur.scanLimit;
    // The line feed is whitespace itself.
    return Scan::whitespaceEnd(cur.buf, lf + 1, cur.bufferLength);
  }
}

// "--" starts a comment when whitespace (or the end of the scan) follows it,
// and always in SQL Server.
[[gnu::always_inline]] inline bool opensDashComment(const Cursor& cur, uint32_t flagsArg) {
  return cur.next() == '-' && (cur.r + 2 >= cur.scanLimit || (flagsArg & FlagDialectMSSQL) != 0 ||
                               isWhitespace(cur.buf[cur.r + 2]));
}

// The length of the number literal at the start of rest, or 0. Most numbers
// are a plain digit run ended by a byte that neither continues a number nor
// glues a name to it; those are measured here, the rest by
// skipNumberLiteral.
[[gnu::noinline]] size_t numberLength(std::string_view rest, std::string_view written) {
  if (isDigit(rest[0])) {
    size_t i = 1;
    while (i < rest.size() && isDigit(rest[i])) ++i;
    if (i == rest.size() || (!isWordByte(rest[i]) && rest[i] != '.')) return i;
  }
  return skipNumberLiteral(rest, written);
}

// A number literal becomes '?'; a sign is kept only after a value-like
// byte. A signed number is at least two bytes, so the sign and the '?' both
// land behind the read position.
[[gnu::always_inline]] inline bool skipNumber(Cursor& cur, char c, uint32_t flags) {
  const size_t n = numberLength(cur.unread(), cur.written());
  if (n == 0) return false;
  cur.r += n;
  if (isSign(c) && cur.w > 0) {
    const char last = cur.buf[cur.w - 1];
    if (last == '?' || last == '_' || isLower(last) ||
        (last == ' ' && cur.w > 1 && cur.buf[cur.w - 2] == '?')) {
      cur.put(c);
    }
  }
  if ((flags & FlagDropDollarBeforeNumber) != 0 && cur.lastWritten() == '$') --cur.w;
  if (cur.w < cur.scanLimit) cur.put('?');
  return true;
}

// '.' joins the names around it: it replaces a space before it, and
// whitespace after it goes.
[[gnu::always_inline]] inline void joinDottedName(Cursor& cur) {
  ++cur.r;
  if (cur.lastWritten() == ' ') {
    cur.buf[cur.w - 1] = '.';
  } else {
    cur.put('.');
  }
  while (cur.r < cur.scanLimit && isWhitespace(cur.buf[cur.r])) ++cur.r;
}

// A prefixed literal: B'..', X'..' (and E'..' in PostgreSQL).
template <class Scan>
[[gnu::always_inline]] inline bool skipPrefixedLiteral(Cursor& cur, char c, uint32_t flagsArg) {
  const bool prefix = c == 'B' || c == 'X' || c == 'b' || c == 'x' ||
                      ((flagsArg & FlagDialectPgSQL) != 0 && (c == 'E' || c == 'e'));
  if (!prefix || cur.next() != kQuote) return false;
  ++cur.r;
  skipLiteral<Scan>(cur, kQuote, 0, false);
  return true;
}

// MySQL: where the literal after a character-set introducer "_name" at r
// opens, or 0 when none follows.
[[gnu::noinline]] size_t introducedLiteralStart(std::string_view buffer, size_t r, size_t scanLimit, bool ansi) {
  if (r + 2 >= scanLimit) return 0;
  const size_t n = skipAlphanumeric(buffer.substr(r + 1));
  if (n == 0) return 0;
  size_t q = r + 1 + n;
  while (q < buffer.size() && isWhitespace(buffer[q])) ++q;
  if (q >= scanLimit) return 0;
  return buffer[q] == kQuote || (buffer[q] == '"' && !ansi) ? q : 0;
}

// MySQL: a character-set introducer "_name" before a literal.
template <class Scan>
[[gnu::always_inline]] inline bool skipIntroducedLiteral(Cursor& cur, char alt, uint32_t flagsArg) {
  const size_t q = introducedLiteralStart(std::string_view(cur.buf, cur.bufferLength), cur.r, cur.scanLimit,
                                          (flagsArg & FlagAnsiQuotes) != 0);
  if (q == 0) return false;
  cur.r = q;
  if (cur.buf[q] == kQuote) {
    skipLiteral<Scan>(cur, kQuote, alt, false);
  } else {
    skipLiteral<Scan>(cur, '"', kQuote, false);
  }
  return true;
}

// PostgreSQL: where the single-quoted literal at r ends. Quotes may be
// doubled; the literal after ESCAPE is taken without escape processing.
[[gnu::noinline]] size_t pgLiteralEnd(const Cursor cur) {
  if (cur.w > 6 && cur.buf[cur.w - 1] == ' ' && std::memcmp(cur.buf + cur.w - 7, "escape", 6) == 0 &&
      cur.r + 1 < cur.inputLimit) {
    const void* close = std::memchr(cur.buf + cur.r + 1, kQuote, cur.bufferLength - cur.r - 1);
    return close == nullptr ? cur.scanLimit : static_cast<size_t>(static_cast<const char*>(close) - cur.buf) + 1;
  }
  return cur.r + skipStringliteral(cur.unread(), kQuote, 0, true);
}

// PostgreSQL: where the dollar-quoted literal $tag$...$tag$ at the start of
// rest ends, or npos when it does not.
[[gnu::noinline]] size_t dollarQuotedLength(std::string_view rest) {
  const size_t tagEnd = rest.find('$', 1);
  if (tagEnd == std::string_view::npos) return std::string_view::npos;
  const std::string_view tag = rest.substr(0, tagEnd + 1);
  const size_t close = rest.find(tag, tagEnd + 1);
  return close == std::string_view::npos ? close : close + tag.size();
}

// The digest of a plain quoted name of up to a step less two bytes,
// measured in one step of Scan: the name's letters and '_' end at its
// closing quote, which no whitespace and further closing quote follow (that
// would join a second name to it). Returns the length copied, or 0 when the
// name is not of that kind (nothing written).
template <class Scan>
[[gnu::always_inline]] inline size_t copyShortPlainName(char* buf, size_t r, size_t w, size_t bufferLength,
                                                        char quote, char closing, const PrefixFilter& prefixes) {
  const size_t from = r + 1;
  if (from >= bufferLength) return 0;
  const size_t length = Scan::plainNameRun(buf, from, bufferLength);
  const size_t close = from + length;
  if (length == 0 || length == Scan::kWidth || close >= bufferLength || buf[close] != closing) return 0;
  size_t next = close + 1;
  while (next < bufferLength && isWhitespace(buf[next])) ++next;
  if (next < bufferLength && buf[next] == closing) return 0;
  if (prefixes.mayMatch(buf[from], buf[from + 1])) return 0;
  buf[w] = quote;
  block_detail::copyFoldedRun(buf + w + 1, buf + from, length);
  buf[w + 1 + length] = closing;
  return length + 2;
}

// A plain quoted name (letters and '_' alone, see copyPlainName) at r,
// copied to w; returns its length, or 0 (nothing written) for another name.
// Short names are measured a step of Scan at a time, the rest by the
// scanners.
template <class Scan>
[[gnu::noinline]] size_t copyPlainNameAt(char* buf, size_t r, size_t w, size_t bufferLength, char quote,
                                         const PrefixFilter& prefixes) {
  const char closing = quote == '[' ? ']' : quote;
  if constexpr (Scan::kWidth > 1) {
    if (const size_t e = copyShortPlainName<Scan>(buf, r, w, bufferLength, quote, closing, prefixes)) return e;
  }
  const size_t e = skipStringliteral(std::string_view(buf + r, bufferLength - r), closing, 0, false);
  return copyPlainName(buf + r, e, closing, prefixes, buf + w) ? e : 0;
}

// A plain quoted name, copied on the cursor. The name is written over the
// bytes it was read from or behind them; it may be cut back to its opening
// quote for room.
template <class Scan>
[[gnu::always_inline]] inline bool takePlainName(Cursor& cur, char quote, const PrefixFilter& prefixes) {
  const size_t e = copyPlainNameAt<Scan>(cur.buf, cur.r, cur.w, cur.bufferLength, quote, prefixes);
  if (e == 0) return false;
  const ptrdiff_t room = static_cast<ptrdiff_t>(cur.scanLimit) - static_cast<ptrdiff_t>(cur.w);
  cur.r += e;
  cur.w += static_cast<ptrdiff_t>(e) > room ? 1 : e;
  return true;
}

[[gnu::always_inline]] inline bool endsWithArrayOpener(const Cursor& cur) {
  if (cur.w > 7 && cur.digestEndsWith("array[") && !isWordByte(cur.buf[cur.w - 7])) return true;
  return cur.w >= 9 && cur.digestEndsWith("array [") && !isWordByte(cur.buf[cur.w - 8]);
}

// --- Rules on the call state ----------------------------------------------------

// A MySQL version comment "/*!NNNNN " whose version lies in 10000..89999.
bool isExecComment(const ScanState& st) {
  if (!callerFlag(st, FlagDialectMySQL)) return false;
  const size_t p = st.readPos;
  if (st.bufferLength - p < 12 || st.buf[p + 2] != '!' || !isWhitespace(st.buf[p + 8])) return false;
  for (size_t i = p + 3; i < p + 8; ++i)
    if (!isDigit(st.buf[i])) return false;
  const std::string_view version(st.buf + p + 3, 5);
  return version >= "10000" && version <= "89999";
}

// "/*" opens a block comment or a kept version comment.
[[gnu::noinline]] void skipBlockComment(ScanState& st) {
  if (st.readPos + 2 == st.scanLimit) {
    st.readPos = st.scanLimit;
    return;
  }
  if (isExecComment(st)) {
    st.readPos += 3;
    emitText(st, "/*!");
    st.inExecComment = true;
    return;
  }
  const size_t close = commentCloseIndex(st.level, st.buf, st.readPos + 2, st.bufferLength);
  const CommentSkip skip = skipDashStarComment(
      std::span<char>(st.buf + st.readPos, st.bufferLength - st.readPos),
      close == std::string_view::npos ? close : close - st.readPos, *st.tags, st.separators, st.splits, st.flags,
      *st.comments);
  st.readPos += skip.consumed;
  if (skip.spaceAfter && st.writePos > 0 && lastWritten(st) != ' ') emit(st, ' ');
}

// A quoted name, copied by copyObjectName; its span may be a table name,
// and with FlagStripQualifiers a name followed by '.' is dropped.
[[gnu::noinline]] void copyQuotedName(ScanState& st) {
  const ptrdiff_t room = static_cast<ptrdiff_t>(st.scanLimit) - static_cast<ptrdiff_t>(st.writePos);
  const size_t tablesBefore = st.tables.names.size();
  const ObjectNameCopy copy =
      copyObjectName(*st.settings, std::span<char>(st.buf + st.writePos, st.bufferLength - st.writePos),
                     st.readPos - st.writePos, room, callerFlag(st, FlagKeepHexInObjectNames));
  // Only a clause switch can want table names.
  if (st.clause.tracksWords) recordQuotedTableName(st, st.writePos + copy.nameStart, copy.written - copy.nameStart);
  st.readPos = st.writePos + copy.next;
  if (!effectiveFlag(st, FlagStripQualifiers)) {
    st.writePos += copy.written;
    return;
  }
  const size_t afterName = st.readPos;
  size_t p = afterName + skipWhitespace(inputFrom(st, afterName));
  if (p < st.scanLimit && st.buf[p] == '.') {
    st.readPos = p + 1;
    forgetQualifierTable(st, tablesBefore);
    return;
  }
  st.writePos += copy.written;
  st.readPos = p;
  if (p > afterName && !(p < st.scanLimit && st.buf[p] == ',')) st.readPos = afterName;
}

// '(' was copied: the INSERT check, then lists and groups.
[[gnu::noinline]] Step openParen(ScanState& st) {
  if (insertCheck(st)) return Step::ReturnNow;
  return openParenRule(st);
}

// Hands the cursor over to a rule on the call state and takes it back.
template <class Rule>
[[gnu::always_inline]] inline auto handOver(ScanState& st, Cursor& cur, Rule rule) {
  cur.storeTo(st);
  if constexpr (std::is_void_v<decltype(rule(st))>) {
    rule(st);
    cur.loadFrom(st);
  } else {
    const auto result = rule(st);
    cur.loadFrom(st);
    return result;
  }
}

// One token after another until the scan ends or a rule asks for more than
// the loop does (a nested call, an early return). Scan measures the runs of
// words, whitespace, literals and line comments.
template <class Scan>
[[gnu::always_inline]] inline Step mainLoop(ScanState& st) {
  Cursor cur(st);
  const TokenClass* const classes = st.tokenClasses;
  const uint32_t flagsArg = st.flagsArg;
  const uint32_t flags = st.flags;
  const char alt = altQuote(st);
  const WordRules wordRules(st);
  const bool plainNames =
      !wordRules.preservesLiterals && !wordRules.tracksWords && (flags & FlagStripQualifiers) == 0;
  Step step = Step::Continue;
  while (cur.r < cur.scanLimit) {
    // Every rule writes behind what it has read; should a rule ever leave
    // the digest ahead of the input, the scan stops rather than read bytes
    // it has overwritten. This check is what lets the rules above write
    // without one of their own.
    if (cur.w > cur.r) break;
    const char c = cur.buf[cur.r];
    switch (classes[static_cast<unsigned char>(c)]) {
      case TokenClass::Whitespace:
        collapseWhitespace<Scan>(cur);
        continue;
      case TokenClass::Word:
        step = digestWord<Scan>(st, cur, wordRules);
        break;
      case TokenClass::Plain:
        copyByte(cur, c);
        // The whitespace rule for a run that follows, without going round
        // the loop (as after a word): a ',' is mostly followed by a space.
        takeWhitespaceAfter<Scan>(cur);
        continue;
      case TokenClass::Comparison:
        copyByte(cur, c);
        applyOperatorRule(cur);
        continue;
      case TokenClass::BangOrColon:
        copyByte(cur, c);
        if (cur.r < cur.scanLimit && cur.buf[cur.r] == '=') applyOperatorRule(cur);
        continue;
      case TokenClass::OpenParen:
        copyByte(cur, c);
        step = handOver(st, cur, openParen);
        break;
      case TokenClass::CloseParen:
        copyByte(cur, c);
        step = handOver(st, cur, closeParenRule);
        break;
      case TokenClass::ArrayBracket:
        copyByte(cur, c);
        if (endsWithArrayOpener(cur)) handOver(st, cur, arraySubscriptRule);
        continue;
      case TokenClass::LiteralLetter:
        if (skipPrefixedLiteral<Scan>(cur, c, flagsArg)) continue;
        if ((c == 'N' || c == 'n') && (flagsArg & FlagDialectMySQL) != 0 && cur.next() == kQuote) {
          ++cur.r;
          skipLiteral<Scan>(cur, kQuote, alt, false);
          continue;
        }
        step = digestWord<Scan>(st, cur, wordRules);
        break;
      case TokenClass::Digit:
        if (skipNumber(cur, c, flags)) {
          takeWhitespaceAfter<Scan>(cur);
          continue;
        }
        step = digestWord<Scan>(st, cur, wordRules);
        break;
      case TokenClass::Slash:
        if (cur.next() != '*') {
          copyByte(cur, c);
          continue;
        }
        handOver(st, cur, skipBlockComment);
        continue;
      case TokenClass::Star:
        if (cur.next() != '/') {
          copyByte(cur, c);
          continue;
        }
        // "*/": two bytes read, two written.
        cur.r += 2;
        cur.put('*');
        cur.put('/');
        st.inExecComment = false;
        continue;
      case TokenClass::Dash:
        if (opensDashComment(cur, flagsArg)) {
          cur.r = lineCommentEndOf<Scan>(cur, cur.r + 2);
          continue;
        }
        [[fallthrough]];
      case TokenClass::Plus:
        if (!skipNumber(cur, c, flags)) copyByte(cur, c);
        continue;
      case TokenClass::Hash:
        cur.r = lineCommentEndOf<Scan>(cur, cur.r + 1);
        continue;
      case TokenClass::MySqlApostrophe:
        skipLiteral<Scan>(cur, kQuote, alt, false);
        takeWhitespaceAfter<Scan>(cur);
        continue;
      case TokenClass::PgApostrophe:
        // At least the quote is read.
        cur.r = pgLiteralEnd(cur);
        cur.put('?');
        takeWhitespaceAfter<Scan>(cur);
        continue;
      case TokenClass::PlainApostrophe:
        skipLiteral<Scan>(cur, kQuote, 0, false);
        takeWhitespaceAfter<Scan>(cur);
        continue;
      case TokenClass::DoubleQuoteLiteral:
        skipLiteral<Scan>(cur, '"', kQuote, false);
        takeWhitespaceAfter<Scan>(cur);
        continue;
      case TokenClass::QuotedName:
        // Without a clause switch, qualifier stripping or preserved
        // literals, a plain name needs nothing of the call state.
        if (plainNames && takePlainName<Scan>(cur, c, st.prefixFilter)) {
          takeWhitespaceAfter<Scan>(cur);
        } else {
          handOver(st, cur, copyQuotedName);
        }
        continue;
      case TokenClass::Dollar:
        if (cur.r + 1 < cur.scanLimit && isDigit(cur.buf[cur.r + 1])) {
          copyByte(cur, c);
        } else {
          // At least the '$' is read.
          const size_t n = dollarQuotedLength(cur.unread());
          cur.r = n == std::string_view::npos ? cur.scanLimit : cur.r + n;
          cur.put('?');
        }
        continue;
      case TokenClass::Underscore:
        if (!skipIntroducedLiteral<Scan>(cur, alt, flagsArg)) copyByte(cur, c);
        continue;
      case TokenClass::Dot:
        if (skipNumber(cur, c, flags)) continue;
        if (st.inExecComment) {
          copyByte(cur, c);
        } else {
          joinDottedName(cur);
        }
        continue;
      case TokenClass::Semicolon:
        step = handOver(st, cur, statementSeparator);
        break;
      default:
        __builtin_unreachable();
    }
    if (step != Step::Continue) return step;
  }
  cur.storeTo(st);
  return Step::Finish;
}

// The main loop once per level.
Step mainLoopScalar(ScanState& st) { return mainLoop<ScalarScan>(st); }
#if defined(OV_DIGEST_VECTOR_SCAN)
Step mainLoopSse2(ScanState& st) { return mainLoop<Sse2Scan>(st); }
Step mainLoopAvx2(ScanState& st) { return mainLoop<Avx2Scan>(st); }
#endif

}  // namespace

Step runMainLoop(ScanState& st) {
#if defined(OV_DIGEST_VECTOR_SCAN)
  switch (st.level) {
    case ScanLevel::Avx2:
      return mainLoopAvx2(st);
    case ScanLevel::Sse2:
      return mainLoopSse2(st);
    case ScanLevel::Scalar:
      break;
  }
#endif
  return mainLoopScalar(st);
}

}  // namespace ov::digest
