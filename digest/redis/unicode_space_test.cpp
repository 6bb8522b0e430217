/*
 * Checks trimUnicodeSpace from both sides: white space must go from the ends yet stay in the
 * middle, while look-alike characters and broken sequences must survive. Failures print the input
 * escaped, since many of these bytes are unprintable.
 */
#include "digest/redis/unicode_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::redis {
namespace {

struct TrimCase {
  std::string input;
  std::string want;
};

TEST(TrimUnicodeSpace, StripsEveryWhiteSpaceCharacterFromBothEnds) {
  // U+2000 to U+200A is sampled at both ends and at U+2005.
  const std::vector<std::string> spaces = {
      "\t", "\n", "\x0b", "\x0c", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
      "\xE2\x80\x80", "\xE2\x80\x85", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
      "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (const std::string& s : spaces) {
    EXPECT_EQ(trimUnicodeSpace(s + "x" + s), "x") << testing::PrintToString(s);
    // Nothing but white space: the front loop eats both copies and returns, so trimming from the
    // back never starts.
    EXPECT_EQ(trimUnicodeSpace(s + s), "") << testing::PrintToString(s);
    EXPECT_EQ(trimUnicodeSpace("a" + s + "b"), "a" + s + "b") << testing::PrintToString(s);
  }
}

TEST(TrimUnicodeSpace, KeepsOtherCharactersAndBrokenSequences) {
  // The explicit length 3 keeps both NUL bytes; without it the string would end at the first one
  // and be empty.
  const std::vector<TrimCase> cases = {
      {"", ""},
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},   // zero-width space
      {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},         // byte-order mark
      {"\xE1\xA0\x8Ex", "\xE1\xA0\x8Ex"},         // Mongolian vowel separator
      {"\x85x\xA0", "\x85x\xA0"},                 // lone continuation bytes
      {"x\xC2", "x\xC2"},                         // cut-off sequence
      {"\xE2\x80", "\xE2\x80"},
      {"x\x1c\x1d\x1e\x1f", "x\x1c\x1d\x1e\x1f"},  // separators that are not white space
      {std::string("\0x\0", 3), std::string("\0x\0", 3)},
      {"\xC3\xA9\xC2\xA0", "\xC3\xA9"},
      {" \xE2\x80\x80\xC2\xA0\t x \t\xC2\x85 ", "x"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(trimUnicodeSpace(c.input), c.want) << testing::PrintToString(c.input);
  }
}

}  // namespace
}  // namespace ov::redis
