/*
 * Pins the scanners down in three ways. The byte classes are checked for all 256 values against
 * ranges written out by hand, the scanners run over tables of inputs with exact results, and a
 * sweep over the prefixes of awkward texts checks that no result exceeds the span. Table rows do
 * not depend on each other, and a failing row names itself or its input.
 */
#include "digest/scanners.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ov::digest {
namespace {

using namespace std::string_literals;

TEST(ByteClasses, MembershipOfEveryByte) {
  // Counts in an int, since an 8-bit char could not reach 256 to end the loop.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool digit = b >= '0' && b <= '9';
    const bool upper = b >= 'A' && b <= 'Z';
    const bool lower = b >= 'a' && b <= 'z';
    const bool hexLetter = (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
    // Adds the byte's number to any failure below, as many of these bytes do not print.
    SCOPED_TRACE(b);
    // Compares b rather than c: where char is signed, c would be negative for 0xA0 and the two
    // would not match.
    EXPECT_EQ(isWhitespace(c), b <= 0x20 || b == 0xA0);
    EXPECT_EQ(isDigit(c), digit);
    EXPECT_EQ(isUpper(c), upper);
    EXPECT_EQ(isLower(c), lower);
    EXPECT_EQ(isLetter(c), upper || lower);
    EXPECT_EQ(isAlphanumeric(c), upper || lower || digit);
    EXPECT_EQ(isWordByte(c), upper || lower || digit || b == '_');
    EXPECT_EQ(isHexLetter(c), hexLetter);
    EXPECT_EQ(isHexDigit(c), hexLetter || digit);
    EXPECT_EQ(isSign(c), b == '+' || b == '-');
    // The view stops before the literal's closing NUL, so byte 0 is not found in it, as expected.
    EXPECT_EQ(isListStop(c), upper || lower || digit ||
                                 std::string_view("\"#%*+-/;<=>_`").find(c) != std::string_view::npos);
    EXPECT_EQ(isValueOperator(c), std::string_view("=><+-*/%").find(c) != std::string_view::npos);
    EXPECT_EQ(toLowerByte(c), upper ? static_cast<char>(b + 32) : c);
  }
}

struct CountCase {
  const char* name;
  // A plain function pointer, so that scanners with this signature share one table.
  size_t (*scanner)(std::string_view);
  // A std::string keeps its length, so an input written with the s suffix can hold a NUL.
  std::string input;
  size_t want;
};

TEST(Scanners, CountingScanners) {
  // The literal with \xA0 before a 'c' is split in two because a hex escape takes every hex digit
  // that follows and would swallow the 'c'.
  const std::vector<CountCase> cases = {
      {"ws NUL and A0", skipWhitespace, " \t\0\xA0x"s, 4},
      {"ws none", skipWhitespace, "x ", 0},
      {"ws all", skipWhitespace, "\r\n", 2},
      {"ws 7F is not", skipWhitespace, "\x7F", 0},
      {"nonws stops at NUL", skipNonwhitespace, "ab\0c"s, 2},
      {"nonws stops at A0", skipNonwhitespace, "ab\xA0" "c", 2},
      {"nonws all", skipNonwhitespace, "a(b)", 4},
      {"alnum", skipAlphanumeric, "aZ9_x", 3},
      {"digits", skipDigitLiteral, "123a", 3},
      {"digits empty", skipDigitLiteral, "", 0},
      {"hex", skipHexLiteral, "09afAFg", 6},
      {"word with dollar", skipWord, "a$b c", 3},
      {"word leading dollar", skipWord, "$a", 0},
      {"word underscore", skipWord, "_x1$", 4},
      {"word stops at dot", skipWord, "a.b", 1},
      {"hex suffix mixed", skipHexLiteralSuffix, "x1f?", 3},
      {"hex suffix whole", skipHexLiteralSuffix, "abc", 3},
      {"hex suffix none", skipHexLiteralSuffix, "ag", 0},
      {"hex suffix empty", skipHexLiteralSuffix, "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.scanner(c.input), c.want) << c.name;
  }
}

// The first byte that is not a hex letter decides: "ab12" passes at '1', "ag1" fails at 'g' before
// its digit is seen, and "fee" runs out undecided, which counts as false.
TEST(Scanners, HexLookahead) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"ab12", true}, {"f0", true},  {"fe3", true}, {"abc", false}, {"ag1", false},
      {"1a", false},  {"fee", false}, {"3fe", false}, {"", false},   {"a", false},
      {"A1", true},   {"a_1", false},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(hexLookahead(in), want) << in;
}

TEST(Scanners, IndexBytes) {
  // The text's order decides, not the set's: ':' at 1 comes before '=' at 3, so both orders of the
  // set give 1.
  EXPECT_EQ(indexBytes("a:b=c", "=:"), 1);
  EXPECT_EQ(indexBytes("a:b=c", ":="), 1);
  EXPECT_EQ(indexBytes("abc", "="), -1);
  EXPECT_EQ(indexBytes("abc", ""), -1);
  EXPECT_EQ(indexBytes("", "="), -1);
  EXPECT_EQ(indexBytes("x=y:", ":="), 1);
  // A set of one byte takes the memchr path, where NUL is searched for like any other byte.
  EXPECT_EQ(indexBytes("\0="s, "\0"s), 0);
}

struct WordPlusCase {
  std::string input;
  std::string after;
  // Listed as end, firstDigit, hexRunStart.
  WordPlus want;
};

// In "user_ID9" the run begun at 'e' is dropped at 'r', 'i' keeps it dropped, and 'd' starts it
// again at 6, one before the first digit at 7.
TEST(Scanners, SkipWordPlus) {
  const std::vector<WordPlusCase> cases = {
      {"Ab=12x3", "ab_12x3", {7, 3, 6}},
      {"user_ID9", "user_id9", {8, 7, 6}},
      {"", "", {0, -1, -1}},
      {"a:b c", "a_b c", {3, -1, 0}},
      {"x:b", "x_b", {3, -1, 2}},
      {"XYZ-1", "xyz-1", {3, -1, -1}},
      {"cafe", "cafe", {4, -1, 0}},
      {"12", "12", {2, 0, 0}},
      {"_f", "_f", {2, -1, 1}},
      {"g\xA0", "g\xA0", {1, -1, -1}},
  };
  for (const auto& c : cases) {
    // The scanner writes into its span, so each row works on a copy and c.input stays as it was
    // for the message.
    std::string buf = c.input;
    EXPECT_EQ(skipWordPlus(std::span<char>(buf)), c.want) << c.input;
    EXPECT_EQ(buf, c.after) << c.input;
  }
}

struct NumberCase {
  std::string input;
  std::string out;
  size_t want;
};

// The text before the number matters only when the input begins with a dot: ".5" gives 0 after "a"
// but 2 after "a ", and "-.5" gives 3 even after "a", since the sign comes first.
TEST(Scanners, SkipNumberLiteral) {
  // '$' is not a word byte, so "9$" still gives 1, while "1_" gives 0.
  const std::vector<NumberCase> cases = {
      {"-12", "", 3},      {"1.5e", "", 4},    {"1e+10", "", 5},   {"+", "", 0},
      {".", "", 0},        {"12ab", "", 0},    {"1ex", "", 0},     {"0x1F", "", 4},
      {"0x", "", 2},       {"0X1F", "", 0},    {"0xg", "", 0},     {"0b12ff", "", 6},
      {".5", "", 2},       {".5", "a ", 2},    {".5", "a", 0},     {".5", "?", 0},
      {"-.5", "a", 3},     {"1.", "", 2},      {"12 ", "", 2},     {"12)", "", 2},
      {"1e-", "", 3},      {"1E5x", "", 0},    {"0x1f,", "", 4},   {"0b", "", 2},
      {"", "", 0},         {"-", "", 0},       {"abc", "", 0},     {"1_", "", 0},
      {"5.5.5", "", 3},    {"1e5", "", 3},     {"-0x1", "", 4},    {"0xz", "", 0},
      {"00x1", "", 0},     {"9$", "", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(skipNumberLiteral(c.input, c.out), c.want) << c.input << " after «" << c.out << "»";
  }
}

struct LiteralCase {
  std::string input;
  char quote;
  char alt;
  bool doubled;
  size_t want;
};

// The rows enter through the inline skipStringliteral, which settles the simple ones and passes
// the rest to skipStringliteralRun, so both paths are covered.
TEST(Scanners, SkipStringliteral) {
  // 'it''s' gives 7 even with doubled off, as the second apostrophe then opens an adjacent
  // literal. [a]  [b] gives 3, because only ']' is searched for and '[' does not join.
  const std::vector<LiteralCase> cases = {
      {"''", '\'', 0, false, 2},
      {"'", '\'', 0, false, 1},
      {"'abc", '\'', 0, false, 4},
      {"'it''s'", '\'', 0, false, 7},
      {"'it''s'", '\'', 0, true, 7},
      {"'x\\''y'", '\'', 0, true, 7},
      {"'x\\''y'", '\'', 0, false, 5},
      {"'a\\'b'", '\'', 0, false, 6},
      {"'a\\\\' x", '\'', 0, false, 5},
      {"'a'  'b'", '\'', 0, false, 8},
      {"'a' \"b\"", '\'', 0, false, 3},
      {"'a' \"b\"", '\'', '"', false, 7},
      {"'a' \"b\" 'c'", '\'', '"', false, 11},
      {"'a'   ", '\'', 0, false, 3},
      {"'a' x", '\'', 0, false, 3},
      {"'a' '", '\'', 0, false, 5},
      {"[a]  [b]", ']', 0, false, 3},
      {"`a`  `b`", '`', 0, false, 8},
      {"'\\'", '\'', 0, false, 3},
      {"'a''", '\'', 0, true, 4},
      {"", '\'', 0, false, 0},
      {"'a /* b' c", '\'', 0, false, 8},
      {"'a -- b'", '\'', 0, false, 8},
      {"\"a'b\" 'c\"d'", '"', '\'', false, 11},
      {"\"a\" \n\t\"b\"", '"', 0, false, 9},
  };
  for (const auto& c : cases) {
    // alt is printed as a number, since 0 would otherwise put a NUL in the message.
    EXPECT_EQ(skipStringliteral(c.input, c.quote, c.alt, c.doubled), c.want)
        << c.input << " alt=" << int(c.alt) << " doubled=" << c.doubled;
  }
}

// Every scanner on every prefix of awkward texts: results stay in range
// (reads outside the span are caught by the sanitizer builds).
TEST(Scanners, ResultsStayInsideTheSpan) {
  const std::vector<std::string> texts = {
      "'", "'\\", "'\\'", "''''", "\"a\\\"", "0x", "-", "1e", "1e+", "\xff\xa0\x00"s,
      "[", "`a` `", "$", "a$", "'a'  ", "'a' '",
  };
  for (const std::string& t : texts) {
    // Runs up to and including t.size(), so both the empty prefix and the whole text are tried.
    for (size_t len = 0; len <= t.size(); ++len) {
      const std::string_view s(t.data(), len);
      EXPECT_LE(skipWhitespace(s), len);
      EXPECT_LE(skipNonwhitespace(s), len);
      EXPECT_LE(skipWord(s), len);
      EXPECT_LE(skipHexLiteralSuffix(s), len);
      EXPECT_LE(skipNumberLiteral(s, ""), len);
      // ']' is the closing byte of a bracketed name. For '"' the alt equals the quote, which is
      // harmless as the scanner compares with the quote first.
      for (char q : {'\'', '"', '`', ']'}) {
        for (bool doubled : {false, true}) {
          EXPECT_LE(skipStringliteral(s, q, '"', doubled), len);
        }
      }
      // s is a read-only view, so skipWordPlus gets a copy it may write to.
      std::string copy(s);
      EXPECT_LE(skipWordPlus(std::span<char>(copy)).end, len);
    }
  }
}

}  // namespace
}  // namespace ov::digest
