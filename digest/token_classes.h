#pragma once

// The class of the byte that starts a token, per dialect: which rules of the
// digest core's main loop can take it. The main loop switches on it, so that
// a byte goes straight to the few rules that can apply (a switch on a small
// class is a jump table; a chain of tests on the byte is not). Within a class
// the rules run in the order the digest has always tried them.
//
// A call picks the table of its dialect bits once, at set-up. A byte that
// opens nothing in the dialect (a '#' outside MySQL, a '$' outside
// PostgreSQL, a '[' or a backquote where no quoted name starts with it) is a
// plain byte in that table, so the hot path tests no dialect bit.

#include <array>
#include <cstdint>
#include <string_view>

#include "digest/flags.h"
#include "digest/scanners.h"

namespace ov::digest {

enum class TokenClass : uint8_t {
  Plain,             // copied as it is: ',', '%', '|', '&', '?', high bytes and the like
  Whitespace,        // a run becomes one space
  Word,              // a letter that opens no literal in the dialect: always a word
  LiteralLetter,     // B, X (E in PostgreSQL, N in MySQL), either case: a prefixed literal or a word
  Digit,             // a number or, failing that, a word
  Comparison,        // '<', '=', '>': copied, then the operator rule
  BangOrColon,       // '!', ':': copied, the operator rule when '=' follows
  OpenParen,         // the INSERT check, then lists and groups
  CloseParen,        // the end of a group or of a nested call
  ArrayBracket,      // '[' in PostgreSQL: may open an array subscript
  Slash,             // "/*" opens a comment
  Star,              // "*/" closes a version comment
  Dash,              // "--" comment, a signed number or an operator
  Plus,              // a signed number or an operator
  Hash,              // MySQL: a line comment
  MySqlApostrophe,   // MySQL: a literal that may join '"' literals
  PgApostrophe,      // PostgreSQL: doubled quotes, and the literal after ESCAPE
  PlainApostrophe,   // any other dialect: a literal
  DoubleQuoteLiteral,  // MySQL without ANSI quotes: a literal
  QuotedName,        // '`' in MySQL, '"' with ANSI quotes, '[' in SQL Server
  Dollar,            // PostgreSQL: a dollar-quoted literal, or "$1"
  Underscore,        // MySQL: a character-set introducer, or a plain byte
  Dot,               // a number or the dot of a dotted name
  Semicolon,         // the end of a statement
};

namespace detail {

// The four flag bits that choose a table: the dialects and ANSI quotes.
inline constexpr uint32_t kTokenClassFlags = FlagDialectMySQL | FlagDialectPgSQL | FlagDialectMSSQL | FlagAnsiQuotes;
static_assert(kTokenClassFlags == 0x1E, "the table index is the flag word's bits 1 to 4");

constexpr size_t tokenTableIndex(uint32_t flags) { return (flags & kTokenClassFlags) >> 1; }

consteval std::array<TokenClass, 256> makeTokenClasses(uint32_t flags) {
  const bool mysql = (flags & FlagDialectMySQL) != 0;
  const bool pgsql = (flags & FlagDialectPgSQL) != 0;
  const bool mssql = (flags & FlagDialectMSSQL) != 0;
  const bool ansi = (flags & FlagAnsiQuotes) != 0;
  std::array<TokenClass, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (isWhitespace(c)) t[b] = TokenClass::Whitespace;
    else if (isDigit(c)) t[b] = TokenClass::Digit;
    else if (isLetter(c)) t[b] = TokenClass::Word;
  }
  for (unsigned char c : std::string_view("BXbx")) t[c] = TokenClass::LiteralLetter;
  if (pgsql) t['E'] = t['e'] = TokenClass::LiteralLetter;
  if (mysql) t['N'] = t['n'] = TokenClass::LiteralLetter;
  t['<'] = t['='] = t['>'] = TokenClass::Comparison;
  t['!'] = t[':'] = TokenClass::BangOrColon;
  t['('] = TokenClass::OpenParen;
  t[')'] = TokenClass::CloseParen;
  t['/'] = TokenClass::Slash;
  t['*'] = TokenClass::Star;
  t['-'] = TokenClass::Dash;
  t['+'] = TokenClass::Plus;
  t['.'] = TokenClass::Dot;
  t[';'] = TokenClass::Semicolon;
  if (mysql) t['#'] = TokenClass::Hash;
  t['\''] = mysql ? TokenClass::MySqlApostrophe : pgsql ? TokenClass::PgApostrophe : TokenClass::PlainApostrophe;
  if (mysql && !ansi) {
    t['"'] = TokenClass::DoubleQuoteLiteral;
  } else if (ansi) {
    t['"'] = TokenClass::QuotedName;
  }
  if (mysql) t['`'] = TokenClass::QuotedName;
  if (mssql) {
    t['['] = TokenClass::QuotedName;
  } else if (pgsql) {
    t['['] = TokenClass::ArrayBracket;
  }
  if (pgsql) t['$'] = TokenClass::Dollar;
  if (mysql) t['_'] = TokenClass::Underscore;
  return t;
}

consteval std::array<std::array<TokenClass, 256>, 16> makeTokenClassTables() {
  std::array<std::array<TokenClass, 256>, 16> tables{};
  for (uint32_t i = 0; i < 16; ++i) tables[i] = makeTokenClasses(i << 1);
  return tables;
}

inline constexpr std::array<std::array<TokenClass, 256>, 16> kTokenClassTables = makeTokenClassTables();

}  // namespace detail

// The token classes of the dialect bits (and ANSI quotes) of flags.
inline const TokenClass* tokenClassesFor(uint32_t flags) {
  return detail::kTokenClassTables[detail::tokenTableIndex(flags)].data();
}

}  // namespace ov::digest
