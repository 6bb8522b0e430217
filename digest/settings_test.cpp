/*
 * These tests pin down the contract of the engine settings: the default values, the numeric value
 * of the flag bits, the fold table, the results of the setters and the reading of a delimiters
 * text. The setter tests call several setters in a row on one settings object, so each step starts
 * from the state the step before it left, and reordering them changes what is proved. Most of them
 * fill a field first, so that a later null shows it was cleared and not merely never set. The
 * remaining tests call free functions and tables and share no state.
 */
#include "digest/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digest/flags.h"

namespace ov::digest {
namespace {

using namespace std::string_literals;

// GoogleTest builds a new fixture object for each TEST_F, so what one test sets is not seen by the
// next.
class SettingsTest : public ::testing::Test {
 protected:
  EngineSettings settings;
};

TEST_F(SettingsTest, EngineDefaults) {
  // The cast gives both list elements the type const EngineSettings*; with two different pointer
  // types the braced list would not deduce.
  for (const EngineSettings* s : {static_cast<const EngineSettings*>(&settings), &EngineDefaults()}) {
    EXPECT_EQ(s->MaxDigestLength, 2147483583);
    EXPECT_EQ(s->DigestOutputLimit, -1);
    EXPECT_TRUE(s->CollapsePrefixes.empty());
    EXPECT_TRUE(s->StopWords.empty());
    EXPECT_TRUE(s->TriggerTexts.empty());
    EXPECT_EQ(s->TriggerFlags, 0u);
    EXPECT_FALSE(s->PreserveAllLiterals);
    EXPECT_EQ(s->PreserveLiteralRegexp, nullptr);
    EXPECT_EQ(s->InsertColumnsRegexp, nullptr);
    EXPECT_EQ(s->SelectColumnsRegexp, nullptr);
    EXPECT_EQ(s->UpdateColumnsRegexp, nullptr);
    EXPECT_EQ(s->TablesRegexp, nullptr);
    EXPECT_EQ(s->WhereClauseRegexp, nullptr);
  }
}

// The values are written out as literals, so renumbering a flag fails here even when all code
// using its name still compiles. The rows run through consecutive single bits, from 0x2 to
// 0x1000000.
TEST(FlagWord, BitValues) {
  const std::vector<std::pair<uint32_t, uint32_t>> bits = {
      {FlagDialectMySQL, 0x2},
      {FlagDialectPgSQL, 0x4},
      {FlagDialectMSSQL, 0x8},
      {FlagAnsiQuotes, 0x10},
      {FlagStripSelectColumns, 0x20},
      {FlagStripSelectColumnsOnTruncate, 0x40},
      {FlagStripUpdateColumns, 0x80},
      {FlagStripUpdateColumnsOnTruncate, 0x100},
      {FlagStripInsertColumns, 0x200},
      {FlagDigestTagNames, 0x400},
      {FlagDigestTagValues, 0x800},
      {FlagCollectComments, 0x1000},
      {FlagNullAsLiteral, 0x2000},
      {FlagDropDollarBeforeNumber, 0x4000},
      {FlagRawTags, 0x8000},
      {FlagKeepHexInObjectNames, 0x10000},
      {FlagNoLengthLimit, 0x20000},
      {FlagTruncateMultiStatements, 0x40000},
      {FlagStripQualifiers, 0x80000},
      {FlagCollapseSelectTables, 0x100000},
      {FlagCollapseSelectTablesOnTruncate, 0x200000},
      {FlagCollapseWhereConditions, 0x400000},
      {FlagCollapseWhereConditionsOnTruncate, 0x800000},
      {FlagStripCase, 0x1000000},
  };
  for (const auto& [flag, want] : bits) EXPECT_EQ(flag, want);
}

TEST(FoldTable, MapsEveryByte) {
  for (int b = 0; b < 256; ++b) {
    char want = static_cast<char>(b);
    // NUL and the other control bytes up to 0x20 count as whitespace, and so does 0xA0. The
    // letters start at 0x41, so the two conditions never overlap.
    if (b <= 0x20 || b == 0xA0) want = ' ';
    if (b >= 'A' && b <= 'Z') want = static_cast<char>(b + 32);
    EXPECT_EQ(foldTable[b], want) << b;
  }
}

TEST(NormalizeTriggerText, FoldsAndCollapsesInPlace) {
  // Runs at either end shrink to one space but are not trimmed. In the fourth row the s suffix
  // keeps the NUL inside the string, and the literal is split so that the b is not read as part of
  // the hex escape; NUL and 0xA0 both fold to a space, and the two become one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Foo\tBAR  ", " foo bar "},
      {"", ""},
      {"   ", " "},
      {"a\0\xA0" "b"s, "a b"},
      {"SELECT\r\n  X", "select x"},
      {"x", "x"},
  };
  for (const auto& [in, want] : cases) {
    std::string buf = in;
    std::span<char> out = normalizeTriggerText(std::span<char>(buf));
    // The result must be a view of the caller's buffer, also for the empty text.
    EXPECT_EQ(out.data(), buf.data());
    EXPECT_EQ(std::string(out.data(), out.size()), want) << in;
  }
}

struct TriggerCase {
  const char* name;
  uint32_t flags;
  std::vector<std::string> triggers;
  std::vector<std::string> wantTexts;
  uint32_t wantFlags;
};

TEST_F(SettingsTest, SetDigestFlagTriggers) {
  // Flags and texts are stored together or not at all: zero flags drop the text "abc", and a list
  // without a non-empty text drops 0x2A0. Four spaces are not empty; they fold to a one-space
  // trigger.
  const std::vector<TriggerCase> cases = {
      {"normalised", 0x100000, {"  Foo\tBAR  "}, {" foo bar "}, 0x100000},
      {"only spaces", 0x2A0, {"    "}, {" "}, 0x2A0},
      {"flags zero", 0, {"abc"}, {}, 0},
      {"no triggers", 0x2A0, {}, {}, 0},
      {"empty texts", 0x2A0, {"", ""}, {}, 0},
      {"order kept, empties dropped", 0x1002A0, {"B", "", "a"}, {"b", "a"}, 0x1002A0},
  };
  for (const auto& c : cases) {
    // A previous value must be replaced wholesale.
    settings.SetDigestFlagTriggers(0x20, {"old"});
    settings.SetDigestFlagTriggers(c.flags, TextList::from(c.triggers));
    EXPECT_EQ(settings.TriggerTexts.strings(), c.wantTexts) << c.name;
    EXPECT_EQ(settings.TriggerFlags, c.wantFlags) << c.name;
  }
}

TEST_F(SettingsTest, SetColumnStripRegexpWithoutVerbsSetsAllThree) {
  EXPECT_EQ(settings.SetColumnStripRegexp("from users"), std::nullopt);
  ASSERT_NE(settings.InsertColumnsRegexp, nullptr);
  ASSERT_NE(settings.SelectColumnsRegexp, nullptr);
  ASSERT_NE(settings.UpdateColumnsRegexp, nullptr);
  EXPECT_TRUE(regexpMatchesAnywhere(*settings.SelectColumnsRegexp, "select a from users where"));
  EXPECT_FALSE(regexpMatchesAnywhere(*settings.SelectColumnsRegexp, "select a from orders"));
  // Without verbs an empty pattern clears all three expressions.
  EXPECT_EQ(settings.SetColumnStripRegexp(""), std::nullopt);
  EXPECT_EQ(settings.InsertColumnsRegexp, nullptr);
  EXPECT_EQ(settings.SelectColumnsRegexp, nullptr);
  EXPECT_EQ(settings.UpdateColumnsRegexp, nullptr);
}

TEST_F(SettingsTest, SetColumnStripRegexpVerbErrors) {
  // Verbs are handled in order, so "insert" is already set when "delete" ends the call with an
  // error.
  EXPECT_EQ(settings.SetColumnStripRegexp("x", {"insert", "delete"}), "unsupported verb: delete");
  EXPECT_NE(settings.InsertColumnsRegexp, nullptr);
  EXPECT_EQ(settings.SelectColumnsRegexp, nullptr);

  // Starting afresh drops the expression set above, so the null check below speaks for the next
  // call alone.
  settings = EngineSettings{};
  EXPECT_EQ(settings.SetColumnStripRegexp("x", {"INSERT"}), "unsupported verb: INSERT");
  EXPECT_EQ(settings.InsertColumnsRegexp, nullptr);

  // An unknown verb first leaves the others untouched.
  ASSERT_EQ(settings.SetColumnStripRegexp("x", {"update"}), std::nullopt);
  // Had the call gone on to "update", the empty pattern would have cleared its expression. The
  // trailing space is enough to make a verb unknown.
  EXPECT_EQ(settings.SetColumnStripRegexp("", {"select ", "update"}), "unsupported verb: select ");
  EXPECT_NE(settings.UpdateColumnsRegexp, nullptr);
}

TEST_F(SettingsTest, SetColumnStripRegexpEmptyPatternClearsTarget) {
  ASSERT_EQ(settings.SetColumnStripRegexp("x", {"select"}), std::nullopt);
  EXPECT_EQ(settings.SetColumnStripRegexp("", {"select"}), std::nullopt);
  EXPECT_EQ(settings.SelectColumnsRegexp, nullptr);
}

TEST_F(SettingsTest, SetColumnStripRegexpCompileErrorClearsTarget) {
  ASSERT_EQ(settings.SetColumnStripRegexp("x", {"update"}), std::nullopt);
  const std::optional<std::string> err = settings.SetColumnStripRegexp("(", {"update"});
  ASSERT_TRUE(err.has_value());
  EXPECT_FALSE(err->empty());
  // A failed compile clears the column expression, whereas the tables and where setters keep the
  // previous one.
  EXPECT_EQ(settings.UpdateColumnsRegexp, nullptr);
}

TEST_F(SettingsTest, TablesAndWhereSettersKeepPreviousOnError) {
  using Setter = std::optional<std::string> (EngineSettings::*)(std::string_view);
  const std::vector<std::pair<Setter, Regexp EngineSettings::*>> setters = {
      {&EngineSettings::SetTablesStripRegexp, &EngineSettings::TablesRegexp},
      {&EngineSettings::SetWhereClauseStripRegexp, &EngineSettings::WhereClauseRegexp},
  };
  for (const auto& [setter, field] : setters) {
    // The init-capture gives the lambda its own copy of the structured binding, which could not be
    // captured directly before C++20.
    const auto set = [&, setter = setter](std::string_view pattern) { return (settings.*setter)(pattern); };
    ASSERT_EQ(set("join"), std::nullopt);
    // Kept only to compare identity. Once the empty pattern is set below, this pointer may dangle
    // and must not be used.
    const re2::RE2* before = (settings.*field).get();
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(set("(").has_value());
    EXPECT_EQ((settings.*field).get(), before);
    // The empty pattern compiles and matches every text.
    ASSERT_EQ(set(""), std::nullopt);
    ASSERT_NE(settings.*field, nullptr);
    EXPECT_TRUE(regexpMatchesAnywhere(*(settings.*field), "anything"));
    EXPECT_TRUE(regexpMatchesAnywhere(*(settings.*field), ""));
  }
}

TEST_F(SettingsTest, SetPreserveLiteralRegexp) {
  // A lone "*" is no valid expression; it is taken as the request to keep every literal and leaves
  // the expression null.
  EXPECT_EQ(settings.SetPreserveLiteralRegexp("*"), std::nullopt);
  EXPECT_TRUE(settings.PreserveAllLiterals);
  EXPECT_EQ(settings.PreserveLiteralRegexp, nullptr);

  EXPECT_EQ(settings.SetPreserveLiteralRegexp("^abc"), std::nullopt);
  EXPECT_FALSE(settings.PreserveAllLiterals);
  EXPECT_NE(settings.PreserveLiteralRegexp, nullptr);

  EXPECT_EQ(settings.SetPreserveLiteralRegexp(""), std::nullopt);
  EXPECT_FALSE(settings.PreserveAllLiterals);
  EXPECT_EQ(settings.PreserveLiteralRegexp, nullptr);

  ASSERT_EQ(settings.SetPreserveLiteralRegexp("abc"), std::nullopt);
  // A failed compile leaves neither form of preserving on: the earlier "abc" is gone too.
  EXPECT_TRUE(settings.SetPreserveLiteralRegexp("[").has_value());
  EXPECT_EQ(settings.PreserveLiteralRegexp, nullptr);
  EXPECT_FALSE(settings.PreserveAllLiterals);
}

TEST(Regexp, LeftmostFirstOnRawBytes) {
  std::string err;
  // Both alternatives match at offset 2 of "xxab"; the first one listed wins, giving "a" where a
  // longest match would give "ab".
  auto re = compileRegexp("a|ab", err);
  ASSERT_NE(re, nullptr) << err;
  auto m = regexpFindLeftmost(*re, "xxab");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m, "a");  // leftmost-first, not longest
  const std::string text = "zz";
  m = regexpFindLeftmost(*re, text);
  EXPECT_FALSE(m.has_value());

  // Any byte is one character: '.' matches bytes above 127 and NUL alike.
  re = compileRegexp("^.x.$", err);
  ASSERT_NE(re, nullptr) << err;
  // The suffix makes this three bytes, 0xFF, x and NUL; without it the text would end before the
  // NUL and the pattern would not match.
  EXPECT_TRUE(regexpMatchesAnywhere(*re, "\xffx\0"s));

  EXPECT_EQ(compileRegexp("a)", err), nullptr);
  EXPECT_FALSE(err.empty());
}

TEST(Delimiters, SeparatorsAndSplits) {
  struct Case {
    std::string text;
    std::string seps;
    std::string splits;
  };
  // Only a four-byte text has second bytes: "=:=," has '=' at 0 and 2, which counts once, and ':'
  // and ',' at 1 and 3. With three or five bytes, as in "abcde", just the first two are used.
  const std::vector<Case> cases = {
      {std::string(DefaultDelimiters), "=", " "},
      {"=::"s + " ", "=:", ": "},
      {"=:=,", "=", ":,"},
      {"=,=,", "=", ","},
      {":;", ":", ";"},
      {"=:x", "=", ":"},
      {"abcde", "a", "b"},
      // Too short to name a split: the default text is used.
      {"", "=", " "},
      {":", "=", " "},
  };
  for (const auto& c : cases) {
    // The view points into a temporary ByteList, which lives just long enough for the comparison.
    EXPECT_EQ(GetSeparator(c.text).view(), c.seps) << c.text;
    EXPECT_EQ(GetSplit(c.text).view(), c.splits) << c.text;
  }
  EXPECT_EQ(CommentCloser, "*/");
}

}  // namespace
}  // namespace ov::digest
