#include "config/quote.h"

#include <gtest/gtest.h>

#include "config/json_text.h"

namespace ov::config {
namespace {

TEST(Quote, Table) {
  struct Case {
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
  EXPECT_EQ(jsonDocument(head, "options", {}, true),
            "{\n  \"name\": \"p\",\n  \"version\": \"\",\n  \"options\": []\n}\n");
  EXPECT_EQ(jsonDocument(head, "options", {}, false), R"({"name":"p","version":"","options":[]})" "\n");
}

}  // namespace
}  // namespace ov::config
