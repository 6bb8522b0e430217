#include "digest/core.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "digest/digest.h"
#include "digest/flags.h"
#include "digest/settings.h"

namespace ov::digest {
namespace {

class CoreTest : public ::testing::Test {
 protected:
  EngineSettings settings;
};

std::string repeat(std::string_view unit, size_t n) {
  std::string s;
  s.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

std::string withoutTrailingSpace(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == ';')) s.pop_back();
  return s;
}

// Inputs that make the core call itself once per repetition. The explicit
// stack of the core must carry them at any depth. Without a length limit the
// digests are those of the recursive description; with one, each is cut
// within the limit and its margin (a chain of statements may use the margin:
// every statement has a limit of its own).
TEST_F(CoreTest, DeepNestingWithAndWithoutLengthLimit) {
  struct Deep {
    std::string unit;
    std::string digest;  // without a length limit
  };
  constexpr size_t kRepeats = 100000;
  const std::string inSelect = repeat("x in (select ", kRepeats);
  const std::vector<Deep> deep = {
      {"(select ", withoutTrailingSpace(repeat("(select ", kRepeats))},
      {"x in (select ", inSelect.substr(0, inSelect.size() - 1) + ")"},
      {"select 1;", withoutTrailingSpace(repeat("select ?;", kRepeats))},
      {"select  1 ; ", withoutTrailingSpace(repeat("select ? ; ", kRepeats))},
  };
  for (const Deep& d : deep) {
    for (const bool unlimited : {false, true}) {
      settings.MaxDigestLength = 65000;
      std::string query = repeat(d.unit, kRepeats);
      const DigestResult r = Digest(query, FlagDialectMySQL | (unlimited ? FlagNoLengthLimit : 0), {}, settings);
      ASSERT_EQ(r.digest.data(), query.data());
      if (unlimited) {
        EXPECT_TRUE(r.digest == d.digest) << d.unit << ": digest of " << r.digest.size() << " bytes differs";
        EXPECT_FALSE(r.truncated) << d.unit;
      } else {
        EXPECT_TRUE(r.truncated) << d.unit;
        EXPECT_LE(r.digest.size(), 65000u + 63u) << d.unit;
      }
    }
  }
}

// The limited digests of the nesting units are the start of the full ones.
TEST_F(CoreTest, DeepInputCutAtTheLimit) {
  settings.MaxDigestLength = 65000;
  std::string query = repeat("(select ", 10000);
  DigestResult r = Digest(query, FlagDialectMySQL, {}, settings);
  EXPECT_EQ(r.digest, withoutTrailingSpace(repeat("(select ", 65000 / 8)));
  query = repeat("select 1;", 10000);
  r = Digest(query, FlagDialectMySQL, {}, settings);
  // 65063 bytes are read, and each statement is short of its own limit:
  // the last one is the two bytes left, "se".
  EXPECT_EQ(r.digest, repeat("select ?;", 65063 / 9) + "se");
}

// Closed subqueries nested deep: the closing parentheses unwind every level.
TEST_F(CoreTest, DeepClosedSubqueries) {
  constexpr size_t kDepth = 20000;
  std::string query = repeat("(select a from t where b = ", kDepth) + "1" + repeat(")", kDepth);
  const std::string want = repeat("(select a from t where b=", kDepth) + "?" + repeat(")", kDepth);
  const DigestResult r = Digest(query, FlagDialectMySQL | FlagNoLengthLimit, {}, settings);
  EXPECT_EQ(r.digest, want);
}

// Hand-written hostile fragments glued at random: whatever the input, the
// digest is a view of the buffer's start, no longer than the input, holds no
// byte above 126, and the unread input is never overwritten before it is read
// (checked by digesting twice: the same input gives the same digest).
TEST_F(CoreTest, RandomFragmentsKeepInvariants) {
  const std::vector<std::string> fragments = {
      "select ", "SELECT", "(", ")", "(select ", " in (", "values (", "field(", "array[", "]", ";", "; ", ";\t",
      "'", "''", "\"", "`", "[", "/*", "*/", "/*!40101 ", "--", "-- ", "#", "\n", "$$", "$1", "$a$", "1", "-1",
      "0x1F", "1e5", ".5", "x'0A'", "N'", "_utf8'", "a", "tmp_1", "col1", "abc123", "user_abc1def", "=", "!=", ":=",
      "<>", ",", ".", " . ", "is null", "= null", "true", "start_replication ", "start_replication;", "slot",
      " escape '", "insert into t ", "update t set ", "case when ", " end", "from ", "join ", "where ", "order by ",
      "  ", "\t", "\xC3\xA9", "\xFF", "/* a=1 b=2 */", "/* x", "E'", "b'", "?", "(1),(1),", "*", "%", "@",
  };
  const std::vector<uint32_t> flagSets = {
      FlagDialectMySQL,
      FlagDialectPgSQL | FlagDropDollarBeforeNumber | FlagNullAsLiteral,
      FlagDialectMSSQL | FlagStripQualifiers,
      FlagDialectMySQL | FlagAnsiQuotes | FlagKeepHexInObjectNames | FlagCollectComments,
      FlagDialectMySQL | FlagStripSelectColumns | FlagStripUpdateColumns | FlagStripInsertColumns |
          FlagCollapseSelectTables | FlagCollapseWhereConditions,
      FlagDialectPgSQL | FlagStripCase | FlagTruncateMultiStatements,
  };
  settings.CollapsePrefixes = {"temp_", "tmp_"};
  settings.StopWords = {"order"};
  std::mt19937 rng(12345);
  for (int round = 0; round < 4000; ++round) {
    std::string query;
    const size_t parts = 1 + rng() % 40;
    for (size_t i = 0; i < parts; ++i) query += fragments[rng() % fragments.size()];
    const uint32_t flags = flagSets[rng() % flagSets.size()];
    settings.MaxDigestLength = static_cast<int64_t>(rng() % 3 == 0 ? 1 + rng() % 60 : 2048);
    std::string a = query;
    std::string b = query;
    const DigestResult ra = Digest(a, flags, {}, settings);
    const DigestResult rb = Digest(b, flags, {}, settings);
    ASSERT_EQ(ra.digest.data(), a.data());
    ASSERT_LE(ra.digest.size(), query.size() + 1) << query;
    for (char c : ra.digest) ASSERT_LE(static_cast<unsigned char>(c), 126) << query;
    ASSERT_EQ(ra.digest, rb.digest) << query;
    ASSERT_EQ(ra.tags, rb.tags) << query;
  }
}

// The core itself: results that Digest does not pass on.
TEST_F(CoreTest, NestedCallResults) {
  struct C {
    std::string query;
    bool nested;
    std::string digest;
    size_t consumed;
    bool closedByParen;
    std::string verb;
  };
  const std::vector<C> cases = {
      // A nested call ends at the ')' that closes it and reports its index.
      {"select a from t) and b", true, "select a from t", 15, true, ""},
      {"select (1)) x", true, "select (?)", 10, true, ""},
      // Unclosed: it runs to the end.
      {"select a from t", true, "select a from t", 14, false, ""},
      // Top-level calls report scanLimit - 1 and take the verb.
      {"SELECT a FROM t", false, "select a from t", 14, false, "select"},
      {"select a) b", false, "select a) b", 10, false, "select"},
      {"", false, "", 0, false, ""},
  };
  for (const C& c : cases) {
    std::string buffer = c.query;
    Tags tags;
    std::string comments;
    const CoreResult r = digest(buffer, FlagDialectMySQL, c.nested, {}, tags, comments, settings);
    EXPECT_EQ(std::string_view(buffer.data(), r.digestLength), c.digest) << c.query;
    EXPECT_EQ(r.consumed, c.consumed) << c.query;
    EXPECT_EQ(r.closedByParen, c.closedByParen) << c.query;
    EXPECT_EQ(r.verb, c.verb) << c.query;
  }
}

}  // namespace
}  // namespace ov::digest
