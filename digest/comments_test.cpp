#include "digest/comments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digest/flags.h"

namespace ov::digest {
namespace {

using namespace std::string_literals;

}  // namespace

void PrintTo(const Tag& tag, std::ostream* os) { *os << tag.Name << ":" << tag.Value; }

namespace {

struct CommentCase {
  const char* name;
  std::string text;  // from "/*" to the end of the query
  uint32_t flags;
  Tags want;
  size_t consumed;
  bool spaceAfter;
  std::string delimiters = std::string(DefaultDelimiters);
};

TEST(SkipDashStarComment, TagsAndLengths) {
  const std::vector<CommentCase> cases = {
      {"two tags", "/* app=Billing-API user=42 */", 0,
       {{"app", "billing_api"}, {"user", "42"}}, 29, false},
      {"aggressive values", "/* app=Billing-API user=42 */", FlagDigestTagValues,
       {{"app", "billing_"}}, 29, false},
      {"name is the run before the separator", "/* a b=c */", 0, {{"b", "c"}}, 11, false},
      {"separator at scan start", "/*=a b=c*/", 0, {}, 10, false},
      {"separator at scan position ends the scan", "/* a=1 =x b=2 */", 0, {{"a", "1"}}, 16, false},
      {"doubled separator", "/* a==b */", 0, {}, 10, false},
      {"doubled separator then a pair", "/* a==b c=d */", 0, {{"c", "d"}}, 14, false},
      {"bracketed", "/* [app=web] */", 0, {{"app", "web"}}, 15, false},
      {"bracket only with bracket before name", "/* app=web] */", 0, {{"app", "web_"}}, 14, false},
      {"quote not stripped when split inside", "/* app='My App' */", 0, {{"app", "my"}}, 18, false},
      {"quotes stripped", "/* app='web' */", 0, {{"app", "web"}}, 15, false},
      {"nested quotes stripped", "/* app=\"'`web`'\" */", 0, {{"app", "web"}}, 19, false},
      {"empty comment", "/**/", 0, {}, 4, false},
      {"no pair", "/* x */", 0, {}, 7, false},
      {"whitespace after", "/* */  select", 0, {}, 7, true},
      {"control bytes after", "/**/\0\xA0x"s, 0, {}, 6, true},
      {"spaces around separator", "/* App-Name = Web */", 0, {}, 20, false},
      {"raw tags", "/* App-Name=Web */", FlagRawTags, {{"App-Name", "Web"}}, 18, false},
      {"plain tags", "/* App-Name=Web */", 0, {{"app_name", "web"}}, 18, false},
      {"raw names, digested values", "/* App-Name=Web */", FlagRawTags | FlagDigestTagValues,
       {{"App-Name", "web"}}, 18, false},
      {"raw values, digested names", "/* App-Name=Web */", FlagRawTags | FlagDigestTagNames,
       {{"app_", "Web"}}, 18, false},
      {"aggressive name dropped", "/* 1a=b */", FlagDigestTagNames, {}, 10, false},
      {"unterminated", "/* a=1", 0, {}, 6, false},
      {"closer must start after the opener", "/*/ a=1", 0, {}, 7, false},
      {"opener only", "/*", 0, {}, 2, false},
      {"short body is not scanned", "/*a=*/", 0, {}, 6, false},
      {"three-byte body", "/*a=b*/", 0, {{"a", "b"}}, 7, false},
      {"value up to split", "/*a=b c=d e*/", 0, {{"a", "b"}, {"c", "d"}}, 13, false},
      {"trailing whitespace not in scan", "/*a=b\n*/", 0, {{"a", "b"}}, 8, false},
      {"duplicate names kept", "/* a=1 a=2 */", 0, {{"a", "1"}, {"a", "2"}}, 13, false},
      {"name with dots", "/* db.name=x */", 0, {{"db_name", "x"}}, 15, false},
      {"value normalising to nothing", "/* a=!! b=c */", 0, {{"b", "c"}}, 14, false},
      {"empty quoted value", "/* a='' b=c */", 0, {{"b", "c"}}, 14, false},
      {"second comment not read", "/* a=1 */ /* b=2 */", 0, {{"a", "1"}}, 10, true},
      {"custom delimiters", "/* a:1,b=2,c:x y */", 0, {{"a", "1"}, {"b", "2"}, {"c", "x_y"}}, 19, false,
       "=,:,"},
      {"four bytes, same separators", "/* a=1,b=2 */", 0, {{"a", "1"}, {"b", "2"}}, 13, false, "=,=,"},
      {"comment ends inside a quoted value", "/* a='x*/' */", 0, {{"a", "x"}}, 9, false},
      {"separator before value end", "/* a=b=c */", 0, {{"a", "b_c"}}, 11, false},
  };
  for (const auto& c : cases) {
    std::string buf = c.text;
    Tags tags = {{"old", "tag"}};
    std::string comments;
    const CommentSkip r = skipDashStarComment(std::span<char>(buf), tags, GetSeparator(c.delimiters),
                                              GetSplit(c.delimiters), c.flags, comments);
    Tags want = {{"old", "tag"}};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(tags, want) << c.name;
    EXPECT_EQ(r.consumed, c.consumed) << c.name;
    EXPECT_EQ(r.spaceAfter, c.spaceAfter) << c.name;
    EXPECT_TRUE(comments.empty()) << c.name;
  }
}

TEST(SkipDashStarComment, CollectsBodies) {
  struct Case {
    const char* name;
    std::vector<std::string> comments;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"two comments", {"/* a */", "/*b*/"}, "/*  a b "},
      {"empty bodies add nothing", {"/**/", "/**/"}, ""},
      {"unterminated", {"/*x=1"}, "/* x=1 "},
      {"opener alone", {"/*"}, ""},
      {"body ending in space", {"/*a */", "/*  */"}, "/* a   "},
  };
  for (const auto& c : cases) {
    std::string collected;
    Tags tags;
    for (const std::string& text : c.comments) {
      std::string buf = text;
      skipDashStarComment(std::span<char>(buf), tags, GetSeparator(DefaultDelimiters),
                          GetSplit(DefaultDelimiters), FlagCollectComments, collected);
    }
    EXPECT_EQ(collected, c.want) << c.name;
  }
}

TEST(SkipDashStarComment, CollectsBodyAsWrittenBeforeTagDigesting) {
  std::string buf = "/* App=Web */";
  std::string collected;
  Tags tags;
  skipDashStarComment(std::span<char>(buf), tags, GetSeparator(DefaultDelimiters),
                      GetSplit(DefaultDelimiters), FlagCollectComments, collected);
  EXPECT_EQ(collected, "/*  App=Web ");
  EXPECT_EQ(tags, (Tags{{"app", "web"}}));
}

// Every prefix of awkward comments is scanned without reading past it.
TEST(SkipDashStarComment, StaysInsideTheSpan) {
  const std::vector<std::string> texts = {
      "/* [a=] */", "/* a=' */", "/*a==*/", "/* =]=[ */", "/* x=\xff\xa0 */", "/*[a=b]*/",
  };
  for (const std::string& t : texts) {
    for (size_t len = 2; len <= t.size(); ++len) {
      std::string buf = t.substr(0, len);
      Tags tags;
      std::string collected;
      const CommentSkip r =
          skipDashStarComment(std::span<char>(buf), tags, GetSeparator("=]=["), GetSplit("=]=["),
                              FlagCollectComments | FlagDigestTagValues, collected);
      EXPECT_LE(r.consumed, len);
      for (const Tag& tag : tags) {
        EXPECT_FALSE(tag.Name.empty());
        EXPECT_FALSE(tag.Value.empty());
      }
    }
  }
}

struct ValueCase {
  std::string input;
  bool aggressive;
  std::string want;
};

TEST(DigestValue, PlainAndAggressive) {
  const std::vector<ValueCase> cases = {
      {"My App-1", false, "my_app_1"},
      {" x", false, "x"},
      {"a--b", false, "a_b"},
      {"abc!", false, "abc_"},
      {"!!", false, ""},
      {"", false, ""},
      {"A_B", false, "a_b"},
      {"_x", false, "_x"},
      {"user12345", true, "user_"},
      {"MyApp", true, "myapp"},
      {"abc", true, "abc"},
      {"cafe", true, ""},
      {"12345", true, ""},
      {"web-01", true, "web_"},
      {"Checkout:Page", true, "checkout_page"},
      {"session_deadbeef", true, "session_"},
      {"abc-defgh", true, ""},
      {"", true, ""},
      {"-x", true, ""},
      {"user_12", true, "user_"},
      {"xa1", true, "x_"},
      {"ab1", true, "ab_"},
      {"abc1", true, ""},
      {"xy=deadbeef", true, "xy_"},
      {"zdead", true, "z_"},
      {"zdea", true, "zdea"},
      {"zdeadb", true, "z_"},
      {"x.y", true, "x_"},
  };
  for (const auto& c : cases) {
    std::string buf = c.input;
    const std::span<char> out = digestValue(std::span<char>(buf), c.aggressive);
    EXPECT_EQ(out.data(), buf.data());
    EXPECT_EQ(std::string(out.data(), out.size()), c.want)
        << c.input << (c.aggressive ? " aggressive" : " plain");
  }
}

}  // namespace
}  // namespace ov::digest

namespace ov::digest {
namespace {

// Random comments over a small alphabet rich in delimiters, quotes and
// brackets: the scan stays inside the span and yields only complete tags.
TEST(SkipDashStarComment, RandomTextsAreSafe) {
  const std::string alphabet = "/*= :,[]'\"`aZ1_-.\t\xA0\xff";
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string buf = "/*";
    const size_t len = next() % 24;
    for (size_t i = 0; i < len; ++i) buf.push_back(alphabet[next() % alphabet.size()]);
    const std::string delimiters = round % 2 ? "=:: " : "= ";
    const uint32_t flags = (next() & 1 ? FlagRawTags : 0) | (next() & 1 ? FlagDigestTagNames : 0) |
                           (next() & 1 ? FlagDigestTagValues : 0) | FlagCollectComments;
    Tags tags;
    std::string collected;
    const CommentSkip r = skipDashStarComment(std::span<char>(buf), tags, GetSeparator(delimiters),
                                              GetSplit(delimiters), flags, collected);
    ASSERT_LE(r.consumed, buf.size()) << buf;
    ASSERT_GE(r.consumed, 2u) << buf;
    for (const Tag& tag : tags) {
      EXPECT_FALSE(tag.Name.empty()) << buf;
      EXPECT_FALSE(tag.Value.empty()) << buf;
    }
  }
}

}  // namespace
}  // namespace ov::digest
