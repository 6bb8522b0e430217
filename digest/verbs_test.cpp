/*
 * Checks which verb GetVerb finds and how table lists are read, sorted and rendered. The verb
 * cases cover text that starts with its verb and text with a lead to skip first. The rendering
 * tests build their entries through Layout, which keeps a digest and the positions into it
 * together.
 */
#include "digest/verbs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::digest {
namespace {

using namespace std::string_literals;

TEST(GetVerb, FirstKeyword) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select * from t", "select"},
      {"  ((select 1", "select"},
      {"/*!40001 sql_no_cache */ select", "select"},
      {"/*! select", ""},
      {"insert_x into t", "insert_x"},
      {"_x", ""},
      {"1", ""},
      {"", ""},
      {"(/*", ""},
      {"/*", ""},
      {"SELECT 1", ""},
      {"\t\n\0 update t"s, "update"},
      {"( ( delete", "delete"},
      {"/*!1*//*!2*/show", "show"},
      {"/*!*/", ""},
      {"select\xff", ""},
      {"selectX", "select"},
      {"with_recursive(", "with_recursive"},
      {"a_", "a_"},
      {"   ", ""},
      {"((", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(GetVerb(in), want) << in;
}

// The verb's bytes are measured 16 at a time: verbs and what ends them on
// every side of a step's edge, and at the end of the text.
TEST(GetVerb, LongVerbsAcrossStepEdges) {
  // Without a lead GetVerb measures the run itself; with parentheses verbPastLead does. Measuring
  // starts at the second letter, so 16-byte steps end after 17 and 33 letters, both within the 40
  // tried.
  for (size_t lead = 0; lead < 3; ++lead) {
    for (size_t length = 1; length <= 40; ++length) {
      std::string verb;
      for (size_t i = 0; i < length; ++i) verb.push_back(i % 5 == 4 ? '_' : static_cast<char>('a' + i % 26));
      const std::string prefix(lead, '(');
      // '{' follows 'z' and '`' precedes 'a' in ASCII, so a range test off by one would take them
      // into the verb.
      for (const std::string& after : {""s, " from t"s, "X"s, "1"s, "\x7f"s, "{"s, "`"s, "@"s}) {
        const std::string text = prefix + verb + after;
        const std::string want = after == "\x7f" ? "" : verb;
        EXPECT_EQ(GetVerb(text), want) << text;
      }
    }
  }
}

TEST(GetVerb, ResultRefersIntoTheText) {
  const std::string text = "  (select x";
  const std::string_view verb = GetVerb(text);
  EXPECT_EQ(verb.data(), text.data() + 3);
}

// Builds entries from texts laid out one after another in a digest.
struct Layout {
  std::string digest;
  std::vector<TableName> entries;

  explicit Layout(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      if (n == "...") {
        entries.push_back(TableName{0, 0, true});
        continue;
      }
      // The position is the digest's length before the name is appended: "c", "a", "b" get 0, 2
      // and 4.
      entries.push_back(TableName{static_cast<int64_t>(digest.size()), static_cast<int64_t>(n.size()), false});
      digest += n + " ";
    }
  }
};

TEST(BuildTablesText, SortedListWithMarkers) {
  // Order is by byte value: 'B' (66), '`' (96), 'a' (97). Repeated names stay, while repeated
  // subqueries give one "...".
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"orders", "[customers]", "orders"}, " <tables: [customers], orders, orders> "},
      {{"a", "..."}, " <tables: a, ...> "},
      {{"...", "a"}, " <tables: a, ...> "},
      {{"..."}, " <tables: ...> "},
      {{"...", "..."}, " <tables: ...> "},
      {{}, " <tables> "},
      {{"b", "B", "`a`", "ab", "a"}, " <tables: B, `a`, a, ab, b> "},
      {{"t?"}, " <tables: t?> "},
  };
  for (const auto& [names, want] : cases) {
    for (size_t hint : {size_t{0}, size_t{3}, size_t{500}}) {
      // Laid out afresh for each hint, because the call reorders the entries.
      Layout l(names);
      EXPECT_EQ(buildTablesText(l.digest, l.entries, hint), want) << want << " hint " << hint;
    }
  }
}

TEST(BuildTablesText, SortsTheListInPlace) {
  Layout l({"c", "a", "b"});
  buildTablesText(l.digest, l.entries, 0);
  std::vector<std::string_view> order;
  for (const TableName& e : l.entries) order.push_back(tableNameText(l.digest, e));
  EXPECT_EQ(order, (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(TableNameText, EntriesOutsideTheDigestGiveOnlyWhatIsInside) {
  const std::string digest = "abc";
  // Five bytes from position 1 are cut to the two that exist.
  EXPECT_EQ(tableNameText(digest, TableName{1, 5, false}), "bc");
  EXPECT_EQ(tableNameText(digest, TableName{3, 1, false}), "");
  EXPECT_EQ(tableNameText(digest, TableName{-1, 2, false}), "");
  EXPECT_EQ(tableNameText(digest, TableName{0, 0, true}), "...");
  // Both entries start at 0, so "a" meets "ab" and the prefix sorts first.
  EXPECT_TRUE(tablesByName{digest}(TableName{0, 1, false}, TableName{0, 2, false}));
  EXPECT_FALSE(tablesByName{digest}(TableName{0, 2, false}, TableName{0, 1, false}));
}

}  // namespace
}  // namespace ov::digest
