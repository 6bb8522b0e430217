/*
 * Pins the exact output of the quote.h helpers and of jsonString and jsonDocument, mostly through
 * tables of input and expected text. The loops use EXPECT_EQ, so a wrong row does not hide the
 * rows after it. The two escaping styles differ on purpose: quote writes an invalid byte as \xHH
 * and DEL as \x7f, while jsonString puts U+FFFD for the byte and leaves DEL as it is.
 */
#include "config/quote.h"

#include <gtest/gtest.h>

#include "config/json_text.h"

namespace ov::config {
namespace {

TEST(Quote, Table) {
  struct Case {
    // A std::string, because the row with a NUL byte needs an explicit length; a plain C string
    // would end there.
    std::string in;
    const char* out;
  } cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string("\0", 1), R"("\x00")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"\x01\x1f\x7f", R"("\x01\x1f\x7f")"},
      {"caf\xC3\xA9 \xC2\xA7", "\"caf\xC3\xA9 \xC2\xA7\""},
      {"\xC2\x80", R"("\u0080")"},
      {"\xC2\xA0", R"("\u00a0")"},
      {"\xC2\xAD", R"("\u00ad")"},
      {"\xE2\x80\xA8", R"("\u2028")"},
      {"\xEF\xBB\xBF", R"("\ufeff")"},
      {"\xF3\xB0\x80\x80", R"("\U000f0000")"},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"\xff", R"("\xff")"},
      {"a\xC3", R"("a\xc3")"},
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},
      {"\xC0\xAF", R"("\xc0\xaf")"},
      {"<&>", R"("<&>")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.out;
}

// Texts up to the limit are quoted whole; a longer one is cut at the limit,
// or before it where the limit falls inside a UTF-8 sequence, and its length
// is given.
TEST(QuoteClipped, Table) {
  // Characters end at bytes 3 and 6, so limits 3, 4 and 5 all keep one character and limit 2 keeps
  // none.
  const std::string euros = "\xE2\x82\xAC\xE2\x82\xAC";  // two three-byte characters
  struct Case {
    std::string in;
    size_t limit;
    std::string out;
  } cases[] = {
      {"", 0, R"("")"},
      {"abcd", 4, R"("abcd")"},
      {"abcde", 4, R"("abcd"... (5 bytes))"},
      {"a\tbcde", 3, R"("a\tb"... (6 bytes))"},
      {euros, 3, "\"\xE2\x82\xAC\"... (6 bytes)"},
      {euros, 4, "\"\xE2\x82\xAC\"... (6 bytes)"},
      {euros, 5, "\"\xE2\x82\xAC\"... (6 bytes)"},
      {euros, 2, R"(""... (6 bytes))"},
      {std::string(1234567, 'x'), 2, R"("xx"... (1,234,567 bytes))"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteClipped(c.in, c.limit), c.out) << c.out;
}

// The last row is the largest uint64_t: 20 digits, so its first group has only two.
TEST(GroupedDigits, Table) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0"},         {7, "7"},           {999, "999"},
      {1000, "1,000"},  {99980, "99,980"},  {999980, "999,980"},
      {1000000, "1,000,000"}, {18446744073709551615u, "18,446,744,073,709,551,615"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(groupedDigits(n), text) << n;
}

// The section sign is two bytes but one character, so width 3 adds two blanks; counting bytes
// would add one.
TEST(PadRight, CountsCharactersAndNeverCuts) {
  EXPECT_EQ(padRight("ab", 5), "ab   ");
  EXPECT_EQ(padRight("abcdef", 3), "abcdef");
  EXPECT_EQ(padRight("\xC2\xA7", 3), "\xC2\xA7  ");
  EXPECT_EQ(padRight("", 2), "  ");
}

TEST(JsonString, Table) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\0\x01\b\f\x1f", 5), R"("\u0000\u0001\u0008\u000c\u001f")"},
      {"<a&b>", R"("<a&b>")"},
      {"\x7f", "\"\x7f\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"x\xffy", R"("x\ufffdy")"},
      {"\xC3\xA9", "\"\xC3\xA9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.out;
}

TEST(JsonDocument, CompactAndIndentedLayouts) {
  JsonRecord head{{"name", "p"}, {"version", ""}};
  std::vector<JsonRecord> items{{{"name", "a"}, {"default", "1"}}, {{"name", "b"}, {"default", ""}}};
  EXPECT_EQ(jsonDocument(head, "options", items, false),
            R"({"name":"p","version":"","options":[{"name":"a","default":"1"},{"name":"b","default":""}]})"
            "\n");
  EXPECT_EQ(jsonDocument(head, "options", items, true),
            "{\n"
            "  \"name\": \"p\",\n"
            "  \"version\": \"\",\n"
            "  \"options\": [\n"
            "    {\n"
            "      \"name\": \"a\",\n"
            "      \"default\": \"1\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"b\",\n"
            "      \"default\": \"\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  // An empty list stays "[]" on one line even in the indented layout.
  EXPECT_EQ(jsonDocument(head, "options", {}, true),
            "{\n  \"name\": \"p\",\n  \"version\": \"\",\n  \"options\": []\n}\n");
  EXPECT_EQ(jsonDocument(head, "options", {}, false), R"({"name":"p","version":"","options":[]})" "\n");
}

}  // namespace
}  // namespace ov::config
