// The main loop of the digest core and its rules. The class of the byte at
// readPos picks the rules that can apply; they are tried in a fixed order.

#include <array>
#include <cstdint>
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

// Skips the quoted literal that starts at readPos and writes one '?'.
void skipLiteral(ScanState& st, char quote, char alt, bool doubled) {
  st.readPos += skipStringliteral(unread(st), quote, alt, doubled);
  emit(st, '?');
}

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

// A line comment ("--" or "#") from readPos; the search for its line feed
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
  skipWhitespaceRun(st);
}

// A prefixed literal: B'..', X'..' (and E'..' in PostgreSQL).
bool skipPrefixedLiteral(ScanState& st, char c) {
  const bool prefix = c == 'B' || c == 'X' || c == 'b' || c == 'x' ||
                      (callerFlag(st, FlagDialectPgSQL) && (c == 'E' || c == 'e'));
  if (!prefix || nextByte(st) != kQuote) return false;
  ++st.readPos;
  skipLiteral(st, kQuote, 0, false);
  return true;
}

// MySQL: a character-set introducer "_name" before a literal.
bool skipIntroducedLiteral(ScanState& st) {
  if (st.readPos + 2 >= st.scanLimit) return false;
  const size_t n = skipAlphanumeric(inputFrom(st, st.readPos + 1));
  if (n == 0) return false;
  size_t q = st.readPos + 1 + n;
  q += skipWhitespace(inputFrom(st, q));
  if (q >= st.scanLimit) return false;
  const bool ansi = callerFlag(st, FlagAnsiQuotes);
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

// A single-quoted literal outside MySQL; in PostgreSQL
// the literal after ESCAPE is taken without escape processing.
void skipPlainLiteral(ScanState& st) {
  const bool pg = callerFlag(st, FlagDialectPgSQL);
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

// PostgreSQL: a dollar-quoted literal $tag$...$tag$.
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

// A quoted name, copied by copyObjectName; its span may be a table name,
// and with FlagStripQualifiers a name followed by '.' is dropped.
void copyQuotedName(ScanState& st) {
  const ptrdiff_t room = static_cast<ptrdiff_t>(st.scanLimit) - static_cast<ptrdiff_t>(st.writePos);
  const size_t tablesBefore = st.tables.names.size();
  const ObjectNameCopy copy =
      copyObjectName(*st.settings, std::span<char>(st.buf + st.writePos, st.bufferLength - st.writePos),
                     st.readPos - st.writePos, room, callerFlag(st, FlagKeepHexInObjectNames));
  recordQuotedTableName(st, st.writePos + copy.nameStart, copy.written - copy.nameStart);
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

// A number literal becomes '?'; a sign is kept only after a
// value-like byte.
bool skipNumber(ScanState& st, char c) {
  // A number starts with a sign, a digit or a dot; words, the most common
  // tokens, are turned away here without a scan.
  if (!isDigit(c) && !isSign(c) && c != '.') return false;
  const size_t n = skipNumberLiteral(unread(st), digestSoFar(st));
  if (n == 0) return false;
  st.readPos += n;
  if (isSign(c) && st.writePos > 0) {
    const char last = lastWritten(st);
    if (last == '?' || last == '_' || isLower(last) ||
        (last == ' ' && st.writePos > 1 && st.buf[st.writePos - 2] == '?')) {
      emit(st, c);
    }
  }
  if (effectiveFlag(st, FlagDropDollarBeforeNumber) && lastWritten(st) == '$') --st.writePos;
  if (st.writePos < st.scanLimit) emit(st, '?');
  return true;
}

// '.' joins the names around it.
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
  skipWhitespaceRun(st);
}

namespace {

bool endsWithArrayOpener(const ScanState& st) {
  if (st.writePos > 7 && digestEndsWith(st, "array[") && !isWordByte(st.buf[st.writePos - 7])) return true;
  return st.writePos >= 9 && digestEndsWith(st, "array [") && !isWordByte(st.buf[st.writePos - 8]);
}

// Any byte no other rule took is copied; operators, parentheses and the
// PostgreSQL array opener then run rules of their own.
Step copyOtherByte(ScanState& st, char c) {
  ++st.readPos;
  emit(st, c);
  switch (c) {
    case '[':
      if (callerFlag(st, FlagDialectPgSQL) && endsWithArrayOpener(st)) {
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

// The class of a byte at the start of a token: which rules can take it.
// The main loop switches on it, so that a byte goes straight to the few
// rules that can apply (a switch on a small class is a jump table; a chain
// of tests on the byte is not). Within a class the rules run in the order
// the digest has always tried them.
enum class TokenClass : uint8_t {
  Other,           // copied as it is: operators, parentheses, commas, high bytes
  Whitespace,      // a run becomes one space
  Word,            // a letter that opens no literal: always a word
  LiteralLetter,   // B, X, E, N (either case): a prefixed literal or a word
  Digit,           // a number or, failing that, a word
  Slash,           // "/*" opens a comment
  Star,            // "*/" closes a version comment
  Dash,            // "--" comment, a signed number or an operator
  Plus,            // a signed number or an operator
  Hash,            // a line comment in MySQL
  Apostrophe,      // a string literal
  DoubleQuote,     // a literal in MySQL, a quoted name with ANSI quotes
  Backtick,        // a quoted name in MySQL
  Bracket,         // a quoted name in SQL Server
  Dollar,          // a dollar-quoted literal in PostgreSQL
  Underscore,      // a character-set introducer in MySQL
  Dot,             // a number or the dot of a dotted name
  Semicolon,       // the end of a statement
};

consteval std::array<TokenClass, 256> makeTokenClasses() {
  std::array<TokenClass, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (isWhitespace(c)) t[b] = TokenClass::Whitespace;
    else if (isDigit(c)) t[b] = TokenClass::Digit;
    else if (isLetter(c)) t[b] = TokenClass::Word;
  }
  for (unsigned char c : std::string_view("BXENbxen")) t[c] = TokenClass::LiteralLetter;
  t['/'] = TokenClass::Slash;
  t['*'] = TokenClass::Star;
  t['-'] = TokenClass::Dash;
  t['+'] = TokenClass::Plus;
  t['#'] = TokenClass::Hash;
  t['\''] = TokenClass::Apostrophe;
  t['"'] = TokenClass::DoubleQuote;
  t['`'] = TokenClass::Backtick;
  t['['] = TokenClass::Bracket;
  t['$'] = TokenClass::Dollar;
  t['_'] = TokenClass::Underscore;
  t['.'] = TokenClass::Dot;
  t[';'] = TokenClass::Semicolon;
  return t;
}

constexpr std::array<TokenClass, 256> kTokenClasses = makeTokenClasses();

// A string literal opened by an apostrophe.
void skipApostropheLiteral(ScanState& st) {
  if (callerFlag(st, FlagDialectMySQL)) {
    skipLiteral(st, kQuote, altQuote(st), false);
  } else {
    skipPlainLiteral(st);
  }
}

// '"': a literal in MySQL without ANSI quotes, a quoted name with them.
Step takeDoubleQuote(ScanState& st) {
  const bool ansi = callerFlag(st, FlagAnsiQuotes);
  if (callerFlag(st, FlagDialectMySQL) && !ansi) {
    skipLiteral(st, '"', kQuote, false);
  } else if (ansi) {
    copyQuotedName(st);
  } else {
    return copyOtherByte(st, '"');
  }
  return Step::Continue;
}

// "--" starts a comment when whitespace (or the end of the scan) follows it,
// and always in SQL Server.
bool opensDashComment(const ScanState& st) {
  return nextByte(st) == '-' && (st.readPos + 2 >= st.scanLimit || callerFlag(st, FlagDialectMSSQL) ||
                                 isWhitespace(st.buf[st.readPos + 2]));
}

// A letter that may open a prefixed or national literal; otherwise a word.
Step takeLiteralLetter(ScanState& st, char c) {
  if (skipPrefixedLiteral(st, c)) return Step::Continue;
  if ((c == 'N' || c == 'n') && callerFlag(st, FlagDialectMySQL) && nextByte(st) == kQuote) {
    ++st.readPos;
    skipLiteral(st, kQuote, altQuote(st), false);
    return Step::Continue;
  }
  return digestWord(st);
}

// One token at readPos: the rules its first byte's class can apply, in order.
// Inlined into the main loop so that words and whitespace cost no call.
[[gnu::always_inline]] inline Step scanToken(ScanState& st) {
  const char c = st.buf[st.readPos];
  switch (kTokenClasses[static_cast<unsigned char>(c)]) {
    case TokenClass::Whitespace:
      collapseWhitespace(st);
      return Step::Continue;
    case TokenClass::Word:
      return digestWord(st);
    case TokenClass::Other:
      return copyOtherByte(st, c);
    case TokenClass::LiteralLetter:
      return takeLiteralLetter(st, c);
    case TokenClass::Digit:
      if (skipNumber(st, c)) return Step::Continue;
      return digestWord(st);
    case TokenClass::Slash:
      if (nextByte(st) != '*') return copyOtherByte(st, c);
      skipBlockComment(st);
      return Step::Continue;
    case TokenClass::Star:
      if (nextByte(st) != '/') return copyOtherByte(st, c);
      st.readPos += 2;
      emitText(st, "*/");
      st.inExecComment = false;
      return Step::Continue;
    case TokenClass::Dash:
      if (opensDashComment(st)) {
        skipLineComment(st, st.readPos + 2);
        return Step::Continue;
      }
      [[fallthrough]];
    case TokenClass::Plus:
      if (skipNumber(st, c)) return Step::Continue;
      return copyOtherByte(st, c);
    case TokenClass::Hash:
      if (!callerFlag(st, FlagDialectMySQL)) return copyOtherByte(st, c);
      skipLineComment(st, st.readPos + 1);
      return Step::Continue;
    case TokenClass::Apostrophe:
      skipApostropheLiteral(st);
      return Step::Continue;
    case TokenClass::DoubleQuote:
      return takeDoubleQuote(st);
    case TokenClass::Backtick:
    case TokenClass::Bracket:
      if (!opensQuotedName(st, c)) return copyOtherByte(st, c);
      copyQuotedName(st);
      return Step::Continue;
    case TokenClass::Dollar:
      if (!callerFlag(st, FlagDialectPgSQL) || (st.readPos + 1 < st.scanLimit && isDigit(nextByte(st)))) {
        return copyOtherByte(st, c);
      }
      skipDollarQuoted(st);
      return Step::Continue;
    case TokenClass::Underscore:
      if (callerFlag(st, FlagDialectMySQL) && skipIntroducedLiteral(st)) return Step::Continue;
      return copyOtherByte(st, c);
    case TokenClass::Dot:
      if (skipNumber(st, c)) return Step::Continue;
      if (st.inExecComment) return copyOtherByte(st, c);
      joinDottedName(st);
      return Step::Continue;
    case TokenClass::Semicolon:
      return statementSeparator(st);
  }
  return copyOtherByte(st, c);
}

}  // namespace

Step runMainLoop(ScanState& st) {
  while (st.readPos < st.scanLimit) {
    // Every rule writes behind what it has read; should a rule ever leave
    // the digest ahead of the input, the scan stops rather than read bytes
    // it has overwritten.
    if (st.writePos > st.readPos) return Step::Finish;
    const Step step = scanToken(st);
    if (step != Step::Continue) return step;
  }
  return Step::Finish;
}

}  // namespace ov::digest
