// Texts of many statements: each statement after a ';' is digested as a text
// of its own, with its own length limit, and the digests are appended.

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "digest/digest.h"
#include "digest/flags.h"
#include "digest/settings.h"
#include "digest/workspace.h"

namespace ov::digest {
namespace {

std::string repeat(std::string_view unit, size_t n) {
  std::string s;
  s.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// FNV-1a: the digests here run to 65 KB, so a row holds their fingerprint.
uint64_t fingerprint(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

struct Want {
  size_t length = 0;
  uint64_t digest = 0;    // fingerprint of the digest
  bool truncated = false;
  std::string verb;
  size_t tags = 0;
  uint64_t comments = 0;  // fingerprint of the collected comments
};

std::string rowText(const Want& w) {
  char text[160];
  std::snprintf(text, sizeof text, "{%zu, 0x%016" PRIx64 ", %s, \"%s\", %zu, 0x%016" PRIx64 "}", w.length,
                w.digest, w.truncated ? "true" : "false", w.verb.c_str(), w.tags, w.comments);
  return text;
}

// What a row sets besides the length limit.
enum class Extra { None, StopWords, Triggers, Preserve };

struct Chain {
  std::string_view name;
  std::string head;  // once, before the repeated unit
  std::string unit;
  size_t count;
  std::string tail;  // once, after it
  uint32_t flags;
  int64_t maxLength;
  Extra extra;
  Want want;
};

EngineSettings settingsFor(const Chain& c) {
  EngineSettings s;
  s.CollapsePrefixes = {"temp_", "tmp_"};
  s.MaxDigestLength = c.maxLength;
  switch (c.extra) {
    case Extra::None:
      break;
    case Extra::StopWords:
      s.StopWords = {"zzz", "tail_word"};
      break;
    case Extra::Triggers:
      s.SetDigestFlagTriggers(FlagStripSelectColumns | FlagStripUpdateColumns, {"from t"});
      break;
    case Extra::Preserve: {
      EXPECT_FALSE(s.SetPreserveLiteralRegexp("x *").has_value());
      break;
    }
  }
  return s;
}

Want outcome(const DigestResult& r) {
  return {r.digest.size(), fingerprint(r.digest), r.truncated, r.verb, r.tags.size(), fingerprint(r.comments)};
}

// Each row's digest as the statements were digested when every ';' moved
// the rest of the text down over the bytes its statement dropped. The rows
// put statements against both length limits the tool is used with (its
// default 2048 and the largest, 65000), end statements exactly at the
// limit, drop most of each statement (comments, runs of spaces), and reach
// the end of the text, where the spaces the move left are seen by an open
// comment and by a literal-preserving expression.
TEST(StatementChain, DigestsOfLongChains) {
  const std::string longName = "select " + std::string(2040, 'a') + ";";
  const std::string bigComment = "select 1 /* " + std::string(100, 'x') + " */;";
  const std::string inSubqueries = "(select a ;  select b from u where c in (select d ;  ";
  const std::vector<Chain> chains = {
      {"gaps at the largest limit", "", "select  1 ;  ", 6000, "",
       FlagDialectMySQL, 65000, Extra::None,
       {55052, 0x051324da38074588, true, "select", 0, 0xcbf29ce484222325}},
      {"gaps, first statement kept", "", "select  1 ;  ", 6000, "",
       FlagDialectMySQL | FlagTruncateMultiStatements, 65000, Extra::None,
       {12, 0xc608b01a08cf599d, true, "select", 0, 0xcbf29ce484222325}},
      {"gaps at the default limit", "", "select  1 ;  ", 400, "",
       FlagDialectMySQL, 2048, Extra::None,
       {1787, 0x238fed69035ca953, true, "select", 0, 0xcbf29ce484222325}},
      {"exactly the largest limit", "", "select  abc ;", 5000, "",
       FlagDialectMySQL, 65000, Extra::None,
       {59998, 0x8cba027ae39dc604, false, "select", 0, 0xcbf29ce484222325}},
      {"one byte past the largest limit", "", "select  abc ;", 5000, " ",
       FlagDialectMySQL, 65000, Extra::None,
       {59998, 0x8cba027ae39dc604, true, "select", 0, 0xcbf29ce484222325}},
      {"exactly the default limit", "", "select    abcd ;", 128, "",
       FlagDialectMySQL, 2048, Extra::None,
       {1662, 0x7c925ecc1d57f8b4, false, "select", 0, 0xcbf29ce484222325}},
      {"exactly the default limit, first statement kept", "", "select    abcd ;", 128, "",
       FlagDialectMySQL | FlagTruncateMultiStatements, 2048, Extra::None,
       {15, 0xd48ef45373894e6a, true, "select", 0, 0xcbf29ce484222325}},
      {"a statement ending at the default limit", longName, " select 2 ;", 3, "",
       FlagDialectMySQL, 2048, Extra::None,
       {2079, 0xdfce6ba7960cb419, true, "select", 0, 0xcbf29ce484222325}},
      {"comments between statements", "", "/* c */ select 1; ", 4000, "",
       FlagDialectMySQL | FlagCollectComments, 65000, Extra::None,
       {36143, 0x56bc5be1d86caa8f, true, "select", 0, 0xe15afe94aab5e5fe}},
      {"tags between statements", "", "select 1; /* app=a k=7 */ ", 3000, "",
       FlagDialectMySQL, 65000, Extra::None,
       {25031, 0xb98438e25853ede0, true, "select", 5004, 0xcbf29ce484222325}},
      {"statements of a comment only", "", "/**/;", 14000, "",
       FlagDialectMySQL, 65000, Extra::None,
       {0, 0xcbf29ce484222325, true, "", 0, 0xcbf29ce484222325}},
      {"long comments dropped", "", bigComment, 600, "",
       FlagDialectMySQL, 65000, Extra::None,
       {5608, 0x2a798c26fe4a2b58, true, "select", 0, 0xcbf29ce484222325}},
      {"an open comment at the end", "", "select  1 ;  ", 4000, "/* open",
       FlagDialectMySQL | FlagCollectComments, 65000, Extra::None,
       {43997, 0x6013b6e247abd082, false, "select", 0, 0xe49f98ff602c51af}},
      {"a preserved literal at the end", "", "select  x ;  ", 4000, "x",
       FlagDialectMySQL, 65000, Extra::Preserve,
       {44001, 0xb91f798848c95d27, false, "select", 0, 0xcbf29ce484222325}},
      {"trigger texts", "", "SELECT  A,  B,  C,  D  FROM  T  WHERE  X = 1 ;   ", 1500, "",
       FlagDialectMySQL, 65000, Extra::Triggers,
       {47803, 0xc91209912cfebf6e, true, "select", 0, 0xcbf29ce484222325}},
      {"stop words", "", "select a from t where b = 1 ;  ", 2000, "select tail_word",
       FlagDialectMySQL, 65000, Extra::StopWords,
       {56016, 0x902848dc827f04e2, false, "select", 0, 0xcbf29ce484222325}},
      {"tables collapsed", "", "select a from t1 join t2 on x = y where c = 1 ;  ", 1500, "",
       FlagDialectMySQL | FlagCollapseSelectTables, 65000, Extra::None,
       {57097, 0xaa678895f7221173, true, "select", 0, 0xcbf29ce484222325}},
      {"statements inside subqueries", "", inSubqueries, 1500, "",
       FlagDialectPgSQL, 65000, Extra::None,
       {63835, 0x01f3b8e83323b408, true, "select", 0, 0xcbf29ce484222325}},
      {"statements inside subqueries, first kept", "select x ;  ", inSubqueries, 1500, "",
       FlagDialectPgSQL | FlagTruncateMultiStatements, 65000, Extra::None,
       {12, 0x1c69697e2325cca0, true, "select", 0, 0xcbf29ce484222325}},
      {"no length limit", "", "select  1 ;  ", 10000, "",
       FlagDialectMySQL | FlagNoLengthLimit, 65000, Extra::None,
       {109997, 0x83f28e2f45f29742, false, "select", 0, 0xcbf29ce484222325}},
      {"statements cut by a short limit", "", "select  aaaa ,  bbbb ;  ", 50, "",
       FlagDialectMySQL, 40, Extra::None,
       {90, 0x717c68a847fcd381, true, "select", 0, 0xcbf29ce484222325}},
      {"quoted names", "", "select [a]  from [t] ;  ", 3000, "",
       FlagDialectMSSQL, 65000, Extra::None,
       {59639, 0x0e87f3bb67db4184, true, "select", 0, 0xcbf29ce484222325}},
      {"an insert stripped at the end", "", "select  1 ;  ", 3000, "insert into t (a, b) values (1, 2) ; select 3",
       FlagDialectMySQL | FlagStripInsertColumns, 65000, Extra::None,
       {33019, 0x5b9b1db5566f93cf, false, "select", 0, 0xcbf29ce484222325}},
      {"case stripped", "", "select case when a then b end from t ;  ", 1500, "",
       FlagDialectMySQL | FlagStripCase, 65000, Extra::None,
       {37497, 0xd944825fdd453452, false, "select", 0, 0xcbf29ce484222325}},
  };
  for (const Chain& c : chains) {
    const EngineSettings settings = settingsFor(c);
    std::string query = c.head + repeat(c.unit, c.count) + c.tail;
    const DigestResult r = Digest(query, c.flags, {}, settings);
    const Want got = outcome(r);
    EXPECT_EQ(rowText(got), rowText(c.want)) << c.name;
  }
}

// Without the statement room every statement is digested where the text
// lies, the rest moved down at each ';' as the rule describes it. Both
// ways must give the same results, whatever the statements hold, the flags
// and the length limit.
TEST(StatementChain, RoomAgreesWithMovingTheRestDown) {
  const std::vector<std::string> fragments = {
      "select a from t where x = 1", "SELECT  *  FROM  tbl_12  JOIN t2 ON a = b", "(select b from u where y in (1, 2)",
      "(select c ;  select d", ")", "insert into t (a, b) values (1, 2)", "update t set a = 1 where b = 2",
      "case when a then b end", "/* c */", "/* app=x k=1 */", "/*!40101 set x = 1 */", "-- line\n", "#h\n",
      "'lit'", "'open", "/* open", "$$d$$", "`q  n`", "[n  m]", "\"dq\"", "x", "tmp_123", "  ", "   ", "\t\n",
      "\xC3\xA9", "where", "order by 1", "null", "start_replication 0/1", "?", ";", " ;", "; ", ";  ", ";\n ",
      " ; /* x */ ", ";;", "/**/;",
  };
  const std::vector<uint32_t> flagSets = {
      FlagDialectMySQL,
      FlagDialectMySQL | FlagTruncateMultiStatements,
      FlagDialectPgSQL | FlagCollectComments | FlagNullAsLiteral,
      FlagDialectMSSQL | FlagStripQualifiers,
      FlagDialectMySQL | FlagStripSelectColumns | FlagStripUpdateColumns | FlagStripInsertColumns |
          FlagCollapseSelectTables | FlagCollapseWhereConditions,
      FlagDialectPgSQL | FlagStripCase | FlagTruncateMultiStatements,
      FlagDialectMySQL | FlagStripSelectColumnsOnTruncate | FlagCollapseSelectTablesOnTruncate |
          FlagCollapseWhereConditionsOnTruncate,
      FlagDialectMySQL | FlagNoLengthLimit | FlagCollectComments,
  };
  const std::vector<int64_t> limits = {1, 20, 40, 200, 2048, 65000};
  Workspace inRoom;
  Workspace inPlace;
  inPlace.statementRoom.enabled = false;
  std::mt19937 rng(20240611);
  constexpr int kRounds = 1500;
  int roomUsed = 0;
  for (int round = 0; round < kRounds; ++round) {
    EngineSettings settings;
    settings.CollapsePrefixes = {"temp_", "tmp_"};
    settings.MaxDigestLength = limits[rng() % limits.size()];
    switch (rng() % 5) {
      case 0: settings.StopWords = {"order", "zzz"}; break;
      case 1: settings.SetDigestFlagTriggers(FlagStripSelectColumns | FlagCollapseWhereConditions, {"from t", "x "}); break;
      case 2: ASSERT_FALSE(settings.SetPreserveLiteralRegexp("x *").has_value()); break;
      default: break;
    }
    const uint32_t flags = flagSets[rng() % flagSets.size()];
    // Up to three times the limit (the rest is never read), and short for
    // the largest limit in most rounds: moving the rest down costs the
    // number of statements times the length.
    const size_t reach = static_cast<size_t>(std::min<int64_t>(settings.MaxDigestLength, 4000)) * 3 + 64;
    const size_t length = rng() % 20 == 0 ? 70000 : 1 + rng() % reach;
    std::string query;
    while (query.size() < length) query += fragments[rng() % fragments.size()];

    std::string a = query;
    std::string b = query;
    inRoom.statementRoom.bytes.clear();
    DigestResult ra;
    DigestResult rb;
    Digest(a, flags, {}, inRoom, settings, ra);
    Digest(b, flags, {}, inPlace, settings, rb);
    if (!inRoom.statementRoom.bytes.empty()) ++roomUsed;
    ASSERT_EQ(ra.digest.data(), a.data());
    ASSERT_EQ(rb.digest.data(), b.data());
    ASSERT_EQ(ra.digest, rb.digest) << "round " << round << ", query of " << query.size() << " bytes";
    ASSERT_EQ(ra.verb, rb.verb) << "round " << round;
    ASSERT_EQ(ra.tags, rb.tags) << "round " << round;
    ASSERT_EQ(ra.truncated, rb.truncated) << "round " << round;
    ASSERT_EQ(ra.comments, rb.comments) << "round " << round;
  }
  EXPECT_TRUE(inPlace.statementRoom.bytes.empty());
  // Most texts here have a statement that drops bytes before its ';'.
  EXPECT_GT(roomUsed, kRounds / 2);
}

}  // namespace
}  // namespace ov::digest
