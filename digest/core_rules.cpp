// The main loop's rules, tested in order on the byte at readPos.

#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "digest/comments.h"
#include "digest/clauses.h"
#include "digest/core_internal.h"
#include "digest/flags.h"
#include "digest/limits.h"
#include "digest/lists.h"
#include "digest/object_names.h"
#include "digest/scan_ops.h"
#include "digest/scanners.h"

namespace ov::digest {
namespace {

constexpr char kQuote = '\'';

bool hasFlag(uint32_t word, uint32_t flag) { return (word & flag) != 0; }

// The byte after readPos, when it lies before scanLimit; else 0.
char nextByte(const ScanState& st) { return st.readPos + 1 < st.scanLimit ? st.buf[st.readPos + 1] : 0; }

// Skips the quoted literal that starts at readPos and writes one '?'.
void skipLiteral(ScanState& st, char quote, char alt, bool doubled) {
  st.readPos += skipStringliteral(unread(st), quote, alt, doubled);
  emit(st, '?');
}

char altQuote(const ScanState& st) { return st.quoteAlt < 0 ? 0 : static_cast<char>(st.quoteAlt); }

// A MySQL version comment "/*!NNNNN " whose version lies in 10000..89999.
bool isExecComment(const ScanState& st) {
  if (!hasFlag(st.flagsArg, FlagDialectMySQL)) return false;
  const size_t p = st.readPos;
  if (st.bufferLength - p < 12 || st.buf[p + 2] != '!' || !isWhitespace(st.buf[p + 8])) return false;
  for (size_t i = p + 3; i < p + 8; ++i)
    if (!isDigit(st.buf[i])) return false;
  const std::string_view version(st.buf + p + 3, 5);
  return version >= "10000" && version <= "89999";
}

// Rule 2: "/*" opens a block comment or a kept version comment.
void skipBlockComment(ScanState& st) {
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
  const CommentSkip skip =
      skipDashStarComment(std::span<char>(st.buf + st.readPos, st.bufferLength - st.readPos), *st.tags,
                          st.separators, st.splits, st.flags, *st.comments);
  st.readPos += skip.consumed;
  if (skip.spaceAfter && st.writePos > 0 && lastWritten(st) != ' ') emit(st, ' ');
}

// Rules 4 and 5: a line comment from readPos; the search for its line feed
// starts at `searchFrom`.
void skipLineComment(ScanState& st, size_t searchFrom) {
  if (st.readPos + 2 >= st.scanLimit) {
    st.readPos = st.scanLimit;
    return;
  }
  const void* lf = searchFrom < st.bufferLength
                       ? std::memchr(st.buf + searchFrom, '\n', st.bufferLength - searchFrom)
                       : nullptr;
  if (lf == nullptr) {
    st.readPos = st.scanLimit;
    return;
  }
  st.readPos = static_cast<size_t>(static_cast<const char*>(lf) - st.buf);
  st.readPos += skipWhitespace(unread(st));
}

// Rule 6: B'..', X'..' (and E'..' in PostgreSQL).
bool skipPrefixedLiteral(ScanState& st, char c) {
  const bool prefix = c == 'B' || c == 'X' || c == 'b' || c == 'x' ||
                      (hasFlag(st.flagsArg, FlagDialectPgSQL) && (c == 'E' || c == 'e'));
  if (!prefix || nextByte(st) != kQuote) return false;
  ++st.readPos;
  skipLiteral(st, kQuote, 0, false);
  return true;
}

// Rule 7, MySQL: a character-set introducer "_name" before a literal.
bool skipIntroducedLiteral(ScanState& st) {
  if (st.readPos + 2 >= st.scanLimit) return false;
  const size_t n = skipAlphanumeric(inputFrom(st, st.readPos + 1));
  if (n == 0) return false;
  size_t q = st.readPos + 1 + n;
  q += skipWhitespace(inputFrom(st, q));
  if (q >= st.scanLimit) return false;
  const bool ansi = hasFlag(st.flagsArg, FlagAnsiQuotes);
  if (st.buf[q] == kQuote) {
    st.readPos = q;
    skipLiteral(st, kQuote, altQuote(st), false);
    return true;
  }
  if (st.buf[q] == '"' && !ansi) {
    st.readPos = q;
    skipLiteral(st, '"', kQuote, false);
    return true;
  }
  return false;
}

// Rule 7 with the MySQL dialect.
bool skipMySqlLiteral(ScanState& st, char c) {
  if (c == kQuote) {
    skipLiteral(st, kQuote, altQuote(st), false);
    return true;
  }
  if (c == '"' && !hasFlag(st.flagsArg, FlagAnsiQuotes)) {
    skipLiteral(st, '"', kQuote, false);
    return true;
  }
  if ((c == 'N' || c == 'n') && st.readPos + 1 < st.scanLimit && st.buf[st.readPos + 1] == kQuote) {
    ++st.readPos;
    skipLiteral(st, kQuote, altQuote(st), false);
    return true;
  }
  if (c == '_') return skipIntroducedLiteral(st);
  return false;
}

// Rule 7 without the MySQL dialect: a single-quoted literal; in PostgreSQL
// the literal after ESCAPE is taken without escape processing.
void skipPlainLiteral(ScanState& st) {
  const bool pg = hasFlag(st.flagsArg, FlagDialectPgSQL);
  if (pg && st.writePos > 6 && lastWritten(st) == ' ' &&
      std::string_view(st.buf + st.writePos - 7, 6) == "escape" && st.readPos + 1 < st.inputLimit) {
    const void* close = std::memchr(st.buf + st.readPos + 1, kQuote, st.bufferLength - st.readPos - 1);
    st.readPos = close == nullptr ? st.scanLimit
                                  : static_cast<size_t>(static_cast<const char*>(close) - st.buf) + 1;
    emit(st, '?');
    return;
  }
  skipLiteral(st, kQuote, 0, pg);
}

// Rule 8, PostgreSQL: a dollar-quoted literal $tag$...$tag$.
void skipDollarQuoted(ScanState& st) {
  const std::string_view rest = unread(st);
  const size_t tagEnd = rest.find('$', 1);
  if (tagEnd == std::string_view::npos) {
    st.readPos = st.scanLimit;
  } else {
    const std::string_view tag = rest.substr(0, tagEnd + 1);
    const size_t close = rest.find(tag, tagEnd + 1);
    st.readPos = close == std::string_view::npos ? st.scanLimit : st.readPos + close + tag.size();
  }
  emit(st, '?');
}

bool opensQuotedName(const ScanState& st, char c) {
  return (c == '`' && hasFlag(st.flagsArg, FlagDialectMySQL)) || (c == '"' && hasFlag(st.flagsArg, FlagAnsiQuotes)) ||
         (c == '[' && hasFlag(st.flagsArg, FlagDialectMSSQL));
}

// Rule 9: a quoted name, copied by copyObjectName.
void copyQuotedName(ScanState& st) {
  ClauseTracker& cl = st.clause;
  const ptrdiff_t room = static_cast<ptrdiff_t>(st.scanLimit) - static_cast<ptrdiff_t>(st.writePos);
  const size_t tablesBefore = cl.tableNames.size();
  const ObjectNameCopy copy = copyObjectName(
      std::span<char>(st.buf + st.writePos, st.bufferLength - st.writePos), st.writePos, st.readPos - st.writePos,
      room, &cl.tableNames, &cl.expectTable, cl.tablesEnd, st.inExecComment,
      hasFlag(st.flagsArg, FlagKeepHexInObjectNames), cl.tablesRegexpGate, cl.collapseTables);
  st.readPos = st.writePos + copy.next;
  if (!hasFlag(st.flags, FlagStripQualifiers)) {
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

// Rule 10: a number literal becomes '?'; a sign is kept only after a
// value-like byte.
bool skipNumber(ScanState& st, char c) {
  // A number starts with a sign, a digit or a dot; words, the most common
  // tokens, are turned away here without a scan.
  if (!isDigit(c) && !isSign(c) && c != '.') return false;
  const size_t n = skipNumberLiteral(unread(st), written(st));
  if (n == 0) return false;
  st.readPos += n;
  if (isSign(c) && st.writePos > 0) {
    const char last = lastWritten(st);
    if (last == '?' || last == '_' || isLower(last) ||
        (last == ' ' && st.writePos > 1 && st.buf[st.writePos - 2] == '?')) {
      emit(st, c);
    }
  }
  if (hasFlag(st.flags, FlagDropDollarBeforeNumber) && lastWritten(st) == '$') --st.writePos;
  if (st.writePos < st.scanLimit) emit(st, '?');
  return true;
}

// Rule 12: '.' joins the names around it.
void joinDottedName(ScanState& st) {
  ++st.readPos;
  if (lastWritten(st) == ' ') {
    st.buf[st.writePos - 1] = '.';
  } else {
    emit(st, '.');
  }
  skipWhitespaceTo(st, st.scanLimit);
}

}  // namespace

// The operator rule: the space before c goes, and so does whitespace after.
void applyOperatorRule(ScanState& st) {
  if (st.writePos > 1 && st.buf[st.writePos - 2] == ' ') {
    st.buf[st.writePos - 2] = st.buf[st.writePos - 1];
    --st.writePos;
  }
  st.readPos += skipWhitespace(unread(st));
}

namespace {

bool endsWithArrayOpener(const ScanState& st) {
  if (st.writePos > 7 && digestEndsWith(st, "array[") && !isWordByte(st.buf[st.writePos - 7])) return true;
  return st.writePos >= 9 && digestEndsWith(st, "array [") && !isWordByte(st.buf[st.writePos - 8]);
}

// Rule 14: any other byte is copied; some bytes have rules of their own.
Step copyOtherByte(ScanState& st, char c) {
  ++st.readPos;
  emit(st, c);
  switch (c) {
    case '[':
      if (hasFlag(st.flagsArg, FlagDialectPgSQL) && endsWithArrayOpener(st)) {
        arraySubscriptRule(st);
      }
      return Step::Continue;
    case '!':
    case ':':
      if (st.readPos < st.scanLimit && st.buf[st.readPos] == '=') applyOperatorRule(st);
      return Step::Continue;
    case '<':
    case '=':
    case '>':
      applyOperatorRule(st);
      return Step::Continue;
    case '(':
      if (insertCheck(st)) return Step::ReturnNow;
      return openParenRule(st);
    case ')':
      return closeParenRule(st);
    default:
      return Step::Continue;
  }
}

// Bytes that no rule before rule 14 can take, whatever the dialect and
// the byte after them: operators, parentheses, commas and the like.
consteval std::array<bool, 256> makeOtherOnlyBytes() {
  std::array<bool, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = !isWhitespace(static_cast<char>(b)) && !isAlphanumeric(static_cast<char>(b));
  for (unsigned char c : std::string_view("/*-#'\"_$`[+.;")) t[c] = false;
  return t;
}

constexpr std::array<bool, 256> kOtherOnlyBytes = makeOtherOnlyBytes();

}  // namespace

Step scanToken(ScanState& st) {
  const char c = st.buf[st.readPos];
  if (kOtherOnlyBytes[static_cast<unsigned char>(c)]) return copyOtherByte(st, c);
  const char next = nextByte(st);
  const uint32_t dialect = st.flagsArg;

  if (isWhitespace(c)) {
    collapseWhitespace(st);
    return Step::Continue;
  }
  if (c == '/' && next == '*') {
    skipBlockComment(st);
    return Step::Continue;
  }
  if (c == '*' && next == '/') {
    st.readPos += 2;
    emitText(st, "*/");
    st.inExecComment = false;
    return Step::Continue;
  }
  if (c == '-' && next == '-') {
    if (st.readPos + 2 >= st.scanLimit || hasFlag(dialect, FlagDialectMSSQL) || isWhitespace(st.buf[st.readPos + 2])) {
      skipLineComment(st, st.readPos + 2);
      return Step::Continue;
    }
  }
  if (c == '#' && hasFlag(dialect, FlagDialectMySQL)) {
    skipLineComment(st, st.readPos + 1);
    return Step::Continue;
  }
  if (skipPrefixedLiteral(st, c)) return Step::Continue;
  if (hasFlag(dialect, FlagDialectMySQL)) {
    if (skipMySqlLiteral(st, c)) return Step::Continue;
  } else if (c == kQuote) {
    skipPlainLiteral(st);
    return Step::Continue;
  }
  if (c == '$' && hasFlag(dialect, FlagDialectPgSQL) && (st.readPos + 1 >= st.scanLimit || !isDigit(next))) {
    skipDollarQuoted(st);
    return Step::Continue;
  }
  if (opensQuotedName(st, c)) {
    copyQuotedName(st);
    return Step::Continue;
  }
  if (skipNumber(st, c)) return Step::Continue;
  if (isAlphanumeric(c)) return digestWord(st);
  if (c == '.' && !st.inExecComment) {
    joinDottedName(st);
    return Step::Continue;
  }
  if (c == ';') return statementSeparator(st);
  return copyOtherByte(st, c);
}

}  // namespace ov::digest
