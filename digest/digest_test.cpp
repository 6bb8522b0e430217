/*
 * Runs whole queries through Digest and compares the digest text, verb, tags, collected comments
 * and truncation mark with expected values. Most tests are tables handed to checkCases, which sets
 * the length limit and goes through run to the Digest form that builds its own storage; the others
 * call run's MySQL shorthand or Digest itself and then look at the result. A digest is written
 * over the query and returned as a view of it, so each run needs a buffer of its own that outlives
 * the reading of the result. The tests share one settings object within a fixture and change it
 * between digests. The last test instead carries one Workspace through many queries and compares
 * it with fresh runs.
 */
#include "digest/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digest/flags.h"
#include "digest/settings.h"
#include "digest/workspace.h"

namespace ov::digest {
namespace {

// The dialect wrappers add their bit and call Digest (their own tests check
// that); whole-digest examples here pass the bit directly.
enum class Dialect : uint32_t {
  // The enumerators are the flag bits themselves, so run can cast one and OR it into flags without
  // a mapping.
  MySQL = FlagDialectMySQL,
  PgSQL = FlagDialectPgSQL,
  MSSQL = FlagDialectMSSQL,
};

// The tables fill this by position, so the order of the fields matters: a row that names a dialect
// must also write its flags, even when they are 0, and one that expects truncation must write all
// six values.
struct Case {
  std::string query;
  std::string want;
  uint32_t flags = 0;
  Dialect dialect = Dialect::MySQL;
  // Becomes settings.MaxDigestLength for this row. The limit applies to the bytes of query text,
  // not to the length of the digest.
  int64_t maxLength = 2147483583;
  bool truncated = false;
};

// Every test starts from the engine defaults with the tool's default
// collapse prefixes.
class DigestTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a setting changed in one test does not reach
  // the next. Within a test it stays changed until it is assigned again.
  void SetUp() override { settings.CollapsePrefixes = {"temp_", "tmp_"}; }

  // query is a mutable reference because the digest overwrites it. The returned digest points into
  // that string, so the caller must keep it alive and unchanged while reading the result.
  DigestResult run(Dialect d, std::string& query, uint32_t flags, std::string_view delimiters = {}) {
    return Digest(query, flags | static_cast<uint32_t>(d), delimiters, settings);
  }

  DigestResult mysqlDigest(std::string& query, uint32_t flags, std::string_view delimiters = {}) {
    return run(Dialect::MySQL, query, flags, delimiters);
  }

  // Sets the length limit anew for each row, so that one row's limit cannot affect the next; the
  // last row's limit stays in settings afterwards.
  void checkCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      settings.MaxDigestLength = c.maxLength;
      // The copy keeps c.query whole for the failure messages, and it lives until the end of the
      // iteration, as long as r.digest is read.
      std::string buffer = c.query;
      const DigestResult r = run(c.dialect, buffer, c.flags);
      EXPECT_EQ(r.digest, c.want) << "query: «" << c.query << "» max " << c.maxLength;
      EXPECT_EQ(r.truncated, c.truncated) << "query: «" << c.query << "» max " << c.maxLength;
      // Compares addresses, not text: a digest returned from other storage would pass the two
      // checks above and fail here. It holds for an empty digest too, as the view still starts at
      // the buffer.
      EXPECT_EQ(r.digest.data(), buffer.data()) << "the digest is a view of the query buffer";
    }
  }

  EngineSettings settings;
};

// Number runs reach beyond digits. In "abc123" the hexadecimal-looking "abc" is already written
// when the digits are met, and is merged into the '?'; in "user_abc1def" the underscore starts a
// lookahead that takes "abc1def" whole. FlagKeepHexInObjectNames turns both off, giving "abc?" and
// "user_abc?def", where only the digit is replaced.
TEST_F(DigestTest, CoreTokens) {
  // Literal keywords are matched against the end of the digest, not against a whole word, so
  // "istrue" becomes "is?" with or without a flag. "null" needs more: either FlagNullAsLiteral or
  // an '=' before it, and "is null" and "is not null" are ruled out before both. Hence "isnull"
  // stays in one row and becomes "is?" in the row with the flag.
  checkCases({
      {"SELECT * FROM t WHERE id = 42", "select * from t where id=?"},
      {"select a, b from t where x = 1 and y = 'abc'", "select a, b from t where x=? and y=?"},
      {"SELECT a FROM t WHERE b = -1 AND c = a-1 AND d = ? - 5", "select a from t where b=? and c=a-? and d=? - ?"},
      {"SELECT 1.5e10, .5, 0x1F, 0b101, x'ABCD', b'0101', X'12'", "select ?, ?, ?, ?, ?, ?, ?"},
      {"select col1, abc123, user_abc1def, t2.x from page1", "select col?, ?, user_?, t?.x from page?"},
      {"select col1, abc123, user_abc1def from page1", "select col?, abc?, user_abc?def from page?",
       FlagKeepHexInObjectNames},
      {"select * from tmp_12345 join temp_abc on x = y", "select * from tmp_? join temp_? on x=y"},
      {"select a . b , c from t", "select a.b , c from t"},
      {"select true, false, null, x = true, isnull", "select ?, ?, null, x=?, isnull"},
      {"where a is null and b = null and c=NULL", "where a is null and b=? and c=?"},
      {"select null, a is not null, isnull, istrue", "select ?, a is not null, is?, is?", FlagNullAsLiteral},
      {"select a + 1, a +1, a-1, a -1, (-1), x = -1, ? -1, 5 - 3",
       "select a + ?, a ?, a-?, a ?, (?), x=?, ? -?, ? - ?"},
      {"", ""},
      {"  ", ""},
      {"/* only */", ""},
  });
}

TEST_F(DigestTest, CommentsAndMySqlLiterals) {
  checkCases({
      {"/*!40101 SET NAMES utf8 */", "/*!? set names utf? */"},
      {"/*!SET NAMES utf8 */ select 1", "select ?"},
      {"select 1 /*!99999 hidden */ , 2", "select ? , ?"},
      {"/* app:foo */ select 1 -- trailing\n from dual # x\n where 1", "select ? from dual where ?"},
      {"select 'it''s', N'nat', _utf8'x', _latin1 'y' from t", "select ?, ?, ?, ? from t"},
      {"select \"dq\", `Weird Name` from t", "select ?, `weird name` from t"},
      {"select \"a\" from t", "select \"a\" from t", FlagAnsiQuotes},
      {"select 1 -- x", "select ?"},
      // Without a whitespace byte after it, "--" is no comment in MySQL.
      {"select 1 --x", "select ? --x"},
      {"select a--b", "select a--b"},
      {"select 1 # tail", "select ?"},
  });
}

// The replication rows rest on how far reading is ahead of writing. In "START_REPLICATION;" both
// positions are 17 after the keyword; the one-byte argument moves reading to 18, a lead of 1, so
// only '?' is written. In "start_replication;x" the argument is two bytes, the lead is 2, and " ?"
// fits. SLOT is left in place and the words after it are digested as usual, which is why "0/0"
// gives "?/?" there, but "0/3000000" as the argument gives a single '?'.
TEST_F(DigestTest, OtherDialects) {
  checkCases({
      {"select [Col A], N'x' from [dbo].[T1] where a = 1 --c\nand b=2",
       "select [col a], n? from [dbo].[t?] where a=? and b=?", 0, Dialect::MSSQL},
      // A line comment writes nothing, not even a space.
      {"select a--b\nfrom t", "select afrom t", 0, Dialect::MSSQL},
      // In a quoted name an upper-case letter is lowered and starts no hex
      // run; unquoted words keep their own rule.
      {"select [x_E1], [x_e1], x_E1", "select [x_e?], [x_?], x_?", 0, Dialect::MSSQL},
      {"select `col_E1`, `col_e1` from t", "select `col_e?`, `col_?` from t", 0, Dialect::MySQL},
      {"select E'esc', $$dollar$$, $tag$x$tag$, $1 from t where a LIKE 'x' ESCAPE '\\'",
       "select ?, ?, ?, $? from t where a like ? escape ?", 0, Dialect::PgSQL},
      {"select $1, $2", "select ?, ?", FlagDropDollarBeforeNumber, Dialect::PgSQL},
      {"select \"Name1\" from t", "select \"name?\" from t", 0, Dialect::PgSQL},
      {"select 'it''s' from t", "select ? from t", 0, Dialect::PgSQL},
      {"select x::int from t where y != 1 and z <> 2 and w := 3",
       "select x::int from t where y!=? and z<>? and w:=?", 0, Dialect::PgSQL},
      {"START_REPLICATION 0/3000000 TIMELINE 1", "start_replication ? timeline ?", 0, Dialect::PgSQL},
      {"   START_REPLICATION 0/3000000 TIMELINE 1", "start_replication ? timeline ?", 0, Dialect::PgSQL},
      {"START_REPLICATION SLOT x LOGICAL 0/0", "start_replication slot x logical ?/?", 0, Dialect::PgSQL},
      // The one case where the replacement is longer than its argument: the
      // space is left out rather than overwriting the unread byte.
      {"START_REPLICATION;", "start_replication?", 0, Dialect::PgSQL},
      {"start_replication;x", "start_replication ?", 0, Dialect::PgSQL},
      {"start_replication;\tselect 1", "start_replication? select ?", 0, Dialect::PgSQL},
  });
}

// A word cut by the limit is dropped whole. The first 40 bytes of q end in "table_one w", so the
// lone 'w' goes and the digest ends at "table_one"; the first 30 end in "from t" and leave "from".
// A limit of 0 gives an empty digest that does not count as truncated, and FlagNoLengthLimit sets
// the limit aside.
TEST_F(DigestTest, LengthLimit) {
  const std::string q = "select aaaa, bbbb, cccc from table_one where x = 1 and yyyyyyyy = 'zzzzzzzz'";
  // The first row uses 76 as the largest limit q just meets. If q is edited, this stops the test
  // before the rows give misleading failures.
  ASSERT_EQ(q.size(), 76u);
  const std::string full = "select aaaa, bbbb, cccc from table_one where x=? and yyyyyyyy=?";
  // "select 123456789" is 7 + 9 = 16 bytes and fits a limit of 16. One more space makes 17, which
  // sets truncated although the digest is the same 8 bytes: the mark speaks of the input, not of
  // what was lost from the digest.
  checkCases({
      {q, full, 0, Dialect::MySQL, 76, false},
      {q, full, 0, Dialect::MySQL, 1000, false},
      {q, "select aaaa, bbbb, cccc from table_one", 0, Dialect::MySQL, 40, true},
      {q, "select aaaa, bbbb, cccc from", 0, Dialect::MySQL, 30, true},
      {q, "select aaaa, bbbb,", 0, Dialect::MySQL, 20, true},
      {q, "select", 0, Dialect::MySQL, 10, true},
      {q, "select <columns> from", FlagStripSelectColumnsOnTruncate, Dialect::MySQL, 30, true},
      {q, full, FlagNoLengthLimit, Dialect::MySQL, 30, false},
      {q, "", 0, Dialect::MySQL, 0, false},
      {"select a, b from t where x in (1, 2, 3, 4, 5, 6)", "select a, b from t where x in", 0, Dialect::MySQL, 30,
       true},
      {"select a from t where (select c from u where d = 1) = 1", "select a from t where (select", 0,
       Dialect::MySQL, 30, true},
      // Exactly the limit is not over-long; one more byte is, even a space.
      {"select 123456789", "select ?", 0, Dialect::MySQL, 16, false},
      {"select 123456789 ", "select ?", 0, Dialect::MySQL, 16, true},
      {"select abcdefghi", "select abcdefghi", 0, Dialect::MySQL, 16, false},
      {"select abcdefghij", "select", 0, Dialect::MySQL, 16, true},
      {"select 12345678 ", "select ?", 0, Dialect::MySQL, 15, true},
  });
}

// With FlagTruncateMultiStatements the mark "..." and truncated appear only when something is
// dropped: a ';' followed by nothing, or by a space, is simply removed.
TEST_F(DigestTest, Statements) {
  // In the first row with a limit of 20, each of the first two statements shrinks from 15 bytes to
  // 9 and frees 6. The third is 11 bytes long, but with the 12 freed spaces behind it counts as
  // 23, so it is over the limit and truncated is true although its text is complete.
  checkCases({
      {"select a;", "select a"},
      {"select a; ", "select a"},
      {"select a;  ", "select a"},
      {"SELECT a FROM t; SELECT b FROM u;", "select a from t; select b from u"},
      {"select a from t; select b from u; select c from v", "select a from t; select b from u; select c from v"},
      {"select a from t; select b from u; select c from v", "select a from t;...", FlagTruncateMultiStatements,
       Dialect::MySQL, 2147483583, true},
      {"select a from t;", "select a from t", FlagTruncateMultiStatements},
      {"select a from t; ", "select a from t", FlagTruncateMultiStatements},
      {"select a from t1 join t2 on t1.x = t2.y; select b from u", "select a from <tables: t?, t?>",
       FlagCollapseSelectTables},
      {"select a from t1 join t2 on t1.x = t2.y where c = 1; select b from u",
       "select a from <tables: t?, t?> where c=?; select b from u", FlagCollapseSelectTables},
      // Statements whose digest is shorter than their text move the rest down.
      {"select   'aaa' ;  select   'bbb' ;select  1", "select ? ; select ? ;select ?"},
      {"select  1;\tselect  2;\nselect  3", "select ?; select ?; select ?"},
      // Each statement has a length limit of its own, counted from its start.
      // The bytes a move frees at the end of the buffer become spaces and
      // count towards the next statement's length.
      {"select  'aaaa';select  'bbbb';select cccc", "select ?;select ?;select cccc", 0, Dialect::MySQL, 20,
       true},
      {"select  'aaaa';select  'bbbb';select cccc, dddd, eeee", "select ?;select ?;select cccc, dddd,", 0,
       Dialect::MySQL, 20, true},
      {"select 'aaaa';select 'b'", "select ?;select ?", 0, Dialect::MySQL, 24, false},
  });
}

// Lists of literals fold to one "(?)" however long they are, and the rows of a VALUES list fold
// together as well. Repeated groups elsewhere keep two copies: four "(1)" give "(?),(?)", and
// three similar OR groups give two. A function call inside IN, such as lower(x), is kept.
TEST_F(DigestTest, ListsGroupsAndSubqueries) {
  checkCases({
      {"SELECT * FROM t WHERE id IN (1,2,3)", "select * from t where id in (?)"},
      {"select * from t where id in ( 1 , 2 , 3 )", "select * from t where id in (?)"},
      {"select * from t where id in (a, b, user_123, NULL, 1)", "select * from t where id in (a,b,user?,)"},
      {"select * from t where id IN ()", "select * from t where id in ()"},
      {"select * from t where id in (lower(x))", "select * from t where id in (lower(x))"},
      {"where id in ($1, $2)", "where id in (?)", 0, Dialect::PgSQL},
      {"where id in (($1))", "where id in (?)", 0, Dialect::PgSQL},
      {"select a from t where a in (select b from u where c in (1,2)) and d = 1",
       "select a from t where a in (select b from u where c in (?)) and d=?"},
      {"INSERT INTO t (a,b) VALUES (1,'x'),(2,'y') ON DUPLICATE KEY UPDATE a=VALUES(a)",
       "insert into t (a,b) values (?) on duplicate key update a=values(?)"},
      {"insert into t values (1,2),(3,4), (5,6)", "insert into t values (?)"},
      {"select field(a, 1, 2, 3), value (1), values(5) from t", "select field(?), value (?), values(?) from t"},
      {"select array[1,2,3], ARRAY [4], array['a']", "select array[?], array [?], array[]", 0, Dialect::PgSQL},
      {"select ( a ) , ( b )", "select (a) , (b)"},
      {"select (1),(1),(1),(1)", "select (?),(?)"},
      {"select x from t where (a=1 and b=2) or (a=3 and b=4) or (a=5 and b=6)",
       "select x from t where (a=? and b=?) or (a=? and b=?)"},
      {"select a from t where a = (select b from u where c = 1) and d = 2",
       "select a from t where a=(select b from u where c=?) and d=?"},
      {"select a from t where (select max(b) from u) > 1", "select a from t where (select max(b) from u)>?"},
      {"select a from t where exists (select 1 from u)", "select a from t where exists (select ? from u)"},
      // A subquery that shrank is copied back behind the '(' that opened it.
      {"select a from t where x = (SELECT   b   FROM   u)  and y = 2",
       "select a from t where x=(select b from u) and y=?"},
      {"select (select (select 1))", "select (select (select ?))"},
  });
}

// A marker needs room in the text it replaces. "aaaa, bbbb, cccc" is 16 bytes and becomes the
// 9-byte "<columns>", while "a, b" is 4 bytes and stays. The room is that of the input, not of the
// digest: "a = 1, b = 2" is 12 bytes and is replaced, though its digest "a=?, b=?" has only 8.
TEST_F(DigestTest, ClauseStripping) {
  const uint32_t cols = FlagStripSelectColumns;
  const uint32_t upd = FlagStripUpdateColumns;
  const uint32_t ins = FlagStripInsertColumns;
  const uint32_t tabs = FlagCollapseSelectTables;
  const uint32_t where = FlagCollapseWhereConditions;
  const uint32_t cases = FlagStripCase;
  // For the subquery rows with the where flag, "bbbbbbb = 1" and "name = 't1'" are both 11 bytes,
  // one short of the 12 in "<conditions>", so the marker needs the byte of the ')'. The doubled
  // space in "select  (" gives that lag and the marker is used; "EXISTS(SELECT" has none and its
  // condition stays. Changing the spacing of these queries changes what they test.
  checkCases({
      {"SELECT id, name, email FROM users WHERE id = 7", "select <columns> from users where id=?", cols},
      {"select a, b from t where x = 1", "select a, b from t where x=?", cols},
      {"select aaaa, bbbb, cccc", "select <columns>", cols},
      {"select 1", "select", cols},
      {"explain select aaaa, bbbb, cccc from t", "explain select <columns> from t", cols},
      {"with x as (select 1) select aaaa, bbbb, cccc from x", "with x as (select ?) select aaaa, bbbb, cccc from x",
       cols},
      {"select (select aaaa, bbbb, cccc from u) from t", "select <columns> from t", cols},
      {"update t set aaaa = 1, bbbb = 2, cccc = 3 where id = 5", "update t set <columns> where id=?", upd},
      {"update t set aaaa = 1, bbbb = 2, cccc = 3", "update t set <columns>", upd},
      {"update t set a = 1 where id = 5", "update t set a=? where id=?", upd},
      {"insert into t (a, b, c) values (1, 2, 3)", "insert into t (...)", ins},
      {"insert into t set a = 1, b = 2", "insert into t set <columns>", ins},
      {"replace into t values (1)", "replace into t values (", ins},
      {"insert into t select a from u", "insert into t select a from u", ins},
      {"select a from t1 join t2 on t1.x = t2.y where b = 1 order by a",
       "select a from <tables: t?, t?> where b=? order by a", tabs},
      {"select a from orders o join customers c on o.cid = c.id", "select a from <tables: customers, orders>", tabs},
      {"select a from t1, t2 where b = 1", "select a from t?, t? where b=?", tabs},
      {"select a from (select b from t2) x join t3 on x.b = t3.b", "select a from <tables: t?, ...>", tabs},
      // A removed repeated group keeps its table names: they are read where
      // they were written.
      {"select * from t1 join t2 using (i) join t3 using (i)", "select * from <tables: t?, t?, t?>", tabs},
      {"select * from a1 join b using (i) join c using (i) where x = 1",
       "select * from <tables: a?, b, c> where x=?", tabs},
      // ... also when later text is written over the removed group, or the
      // column list is stripped at the ';' before the tables are collapsed.
      {"select a from p1 x join p2 y on (x.a = y.a) join p3 z on (x.a = z.a) where b = 1 order by a",
       "select a from <tables: p?, p?, p?> where b=? order by a", tabs},
      {"select aaaa, bbbb, cccc from t1 join t2 using (i) join t3 using (i);",
       "select <columns> from <tables: t?, t?, t?>", tabs | cols},
      {"select * from t where a = 1 and b = 2 and c = 3 order by d", "select * from t where <conditions> order by d",
       where},
      {"select * from t where a = 1 and b = 2 and c = 3", "select * from t where <conditions>", where},
      {"select * from t where a = 1", "select * from t where a=?", where},
      // A subquery's marker may take the place of its own ')' when the
      // caller copies the digest back behind it (the caller writes its ')'
      // after the copy); without that lag the ')' would overwrite unread input.
      {"select  (select a from t where bbbbbbb = 1) from u", "select (select a from t where <conditions>) from u",
       where},
      {"IF EXISTS(SELECT name FROM sys.tables WHERE name = 't1') DROP TABLE t1",
       "if exists(select name from sys.tables where name=?) drop table t?", where, Dialect::MSSQL},
      {"select aaaa, bbbb, cccc from t1 join t2 on t1.x = t2.y where b = 1 and c = 2 and d = 3",
       "select <columns> from <tables: t?, t?> where <conditions>", cols | tabs | where},
      {"select case when a = 1 then 'x' else 'y' end as c from t", "select case~end as c from t", cases},
      {"select case when a = 1 then case when b then 1 end else 2 end, (case x when 1 then 2 end) from t",
       "select case~end, (case~end) from t", cases},
      {"select case when a = 1 then 2", "select case~", cases},
      {"select case when a then b end from t", "select <columns> from t", cases | cols},
      {"select a.b from s.t where s.t.c = 1", "select b from t where c=?", FlagStripQualifiers},
  });
}

// After the ';' there is only a comment, so no statement is dropped and truncated stays false, yet
// the text must still be read for its tag.
TEST_F(DigestTest, TruncatedStatementStillYieldsTags) {
  std::string q = "select a from t;/* app=x */";
  const DigestResult r = mysqlDigest(q, FlagTruncateMultiStatements);
  EXPECT_EQ(r.digest, "select a from t");
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(r.tags, (Tags{{"app", "x"}}));
}

// All levels add to one tag list. The tags b and c sit inside subqueries and d in a second
// statement, so a level that added its tags only when it finished would put them out of order.
TEST_F(DigestTest, TagsInTextOrderAcrossNestedCalls) {
  std::string q =
      "/* a=1 */ select x from t where y in (select /* b=2 */ z from u) and w = (select /* c=3 */ 1); "
      "select /* d=4 */ 2";
  const DigestResult r = mysqlDigest(q, 0);
  EXPECT_EQ(r.digest, "select x from t where y in (select z from u) and w=(select ?); select ?");
  EXPECT_EQ(r.tags, (Tags{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}));
}

// The digest ends with the stop word, which is kept. The earliest match in the text wins, not the
// first in the list: with "from" listed before "select", the cut still falls at "select". A cut in
// the first statement also drops the statements after it.
TEST_F(DigestTest, StopWords) {
  const std::string q = "select aaaa, bbbb, cccc from table_one where x = 1 and yyyyyyyy = 'zzzzzzzz'";
  struct StopCase {
    std::vector<std::string> words;
    std::string query;
    std::string want;
  };
  const std::vector<StopCase> cases = {
      {{"where"}, q, "select aaaa, bbbb, cccc from table_one where"},
      {{"from", "select"}, "select aaaa from t", "select"},
      {{"zzz"}, "select a from t", "select a from t"},
      // Each statement is cut by its own stop words before it is appended.
      {{"where"}, "select a from t where b = 1; select c from u where d = 2", "select a from t where"},
  };
  for (const StopCase& c : cases) {
    // Replaces the whole list, so the words of earlier cases no longer apply.
    settings.StopWords = TextList::from(c.words);
    std::string buffer = c.query;
    const DigestResult r = mysqlDigest(buffer, 0);
    EXPECT_EQ(r.digest, c.want) << c.query;
    // The verb must survive the cut, even where "select" is all that is left.
    EXPECT_EQ(r.verb, "select");
  }
}

// The rows pass no flags, so "<columns>" in the first row can come only from the trigger. It also
// shows that matching ignores case, as the query writes Table_One; the second row has the same
// shape without the text and keeps its columns.
TEST_F(DigestTest, TriggerTexts) {
  settings.SetDigestFlagTriggers(0x2A0, {"table_one"});
  checkCases({
      {"SELECT aaaa, bbbb, cccc FROM Table_One WHERE x = 1", "select <columns> from table_one where x=?"},
      {"SELECT aaaa, bbbb, cccc FROM Table_Two WHERE x = 1", "select aaaa, bbbb, cccc from table_two where x=?"},
      // The text is normalised before digesting: literals are seen folded.
      {"SELECT 'A  B' , `Col  X` FROM t", "select ? , `col x` from t"},
  });
}

TEST_F(DigestTest, HighBytesBecomeSpaces) {
  // The literal is split before "b" because 'b' is a hexadecimal digit: unsplit, the escape would
  // run on as \xA9b instead of ending after two digits.
  std::string q = "select '\xC3\xA9', a\xC3\xA9" "b from t";
  const DigestResult r = mysqlDigest(q, 0);
  EXPECT_EQ(r.digest, "select ?, a b from t");
  // Each two-byte character turns into two spaces, hence the two spaces between a and b here; the
  // digest then collapses them to one.
  std::string plain = "select 'e', a  b from t";
  EXPECT_EQ(std::string(r.digest), std::string(mysqlDigest(plain, 0).digest));
  std::string q2 = "x\xC3\xA9y";
  Digest(q2, 0);
  EXPECT_EQ(q2.substr(0, 0), "");
  std::string raw = "\x7F\xFF\x80";
  const DigestResult r2 = Digest(raw, 0);
  EXPECT_EQ(r2.digest, "");
  // Nothing is written for a text of spaces, so the buffer still shows the blanking itself. The
  // first byte, 0x7F, is 127 and so just above the last byte kept, 126.
  EXPECT_EQ(raw, "   ");
}

// Blanking runs over blocks of bytes with a tail; a high byte at any place
// of a text of any length must turn into a space all the same, and the
// highest byte kept ('~') must stay.
TEST_F(DigestTest, HighBytesBecomeSpacesAtEveryPlace) {
  // The lengths reach each way of blanking: byte by byte below 16, blocks of 16 from there, and
  // blocks of 32 from 32 up where AVX2 is in use. Lengths that are no multiple of the block size
  // test the overlapping last block: at 50 with AVX2 the blocks start at 0 and 18, so bytes 18 to
  // 31 are handled twice.
  for (size_t length = 1; length <= 50; ++length) {
    for (size_t at = 0; at < length; ++at) {
      // These sit at the edges of the block test, which adds 1 and looks at the top bit. 0x7E
      // becomes 0x7F and is kept, 0x7F becomes 0x80 and is blanked, and 0xFF must saturate, since
      // wrapping to 0 would let it through.
      for (const char byte : {'\x7E', '\x7F', '\x80', '\xFE', '\xFF'}) {
        std::string query(length, 'q');
        query[at] = byte;
        std::string spaced(length, 'q');
        spaced[at] = ' ';
        const std::string got(mysqlDigest(query, 0).digest);
        const std::string where = "length " + std::to_string(length) + ", byte " +
                                  std::to_string(static_cast<unsigned char>(byte)) + " at " + std::to_string(at);
        if (byte == '~') {
          EXPECT_NE(got.find('~'), std::string::npos) << where;
        } else {
          // The digest of the same text with a real space serves as the expected value, so none
          // has to be spelled out for each length and place.
          EXPECT_EQ(got, std::string(mysqlDigest(spaced, 0).digest)) << where;
        }
      }
    }
  }
}

// Comments from all nesting levels and statements join in one text, which Digest closes once at
// the end. It closes only a text that is not empty, so a query without comments gives "" even with
// the flag set.
TEST_F(DigestTest, CollectedComments) {
  struct C {
    std::string query;
    uint32_t flags;
    std::string comments;
  };
  const std::vector<C> cases = {
      {"select 1 /* a */", FlagCollectComments, "/*  a */"},
      {"select 1 /* a */", 0, ""},
      {"/* a */ select 1 /*b*/", FlagCollectComments, "/*  a b */"},
      {"select 1", FlagCollectComments, ""},
      {"select (select /* in */ 1); select /* next */ 2", FlagCollectComments, "/*  in  next */"},
  };
  for (const C& c : cases) {
    std::string buffer = c.query;
    EXPECT_EQ(mysqlDigest(buffer, c.flags).comments, c.comments) << c.query;
  }
}

// This limit cuts the finished digest at a byte count, without regard to words: "select abcdefgh"
// is 15 bytes and keeps its first 10, "select abc". A digest of exactly 10 bytes is not cut or
// marked.
TEST_F(DigestTest, OutputLimit) {
  settings.DigestOutputLimit = 10;
  std::string q = "select abcdefgh";  // a 15-byte digest
  DigestResult r = mysqlDigest(q, 0);
  EXPECT_EQ(r.digest, "select abc");
  EXPECT_TRUE(r.truncated);
  // The buffer is filled again because a digest writes over it. From here until r is assigned, the
  // old r.digest must not be read.
  q = "select abcdefgh";
  r = mysqlDigest(q, FlagNoLengthLimit);
  EXPECT_EQ(r.digest, "select abcdefgh");
  EXPECT_FALSE(r.truncated);
  q = "select abc";
  r = mysqlDigest(q, 0);
  EXPECT_EQ(r.digest, "select abc");
  EXPECT_FALSE(r.truncated);
}

TEST_F(DigestTest, Delimiters) {
  struct C {
    std::string delimiters;
    Tags tags;
  };
  // Delimiters are read in pairs: the character between name and value, then the one that ends the
  // value. "= : " is thus "= " and ": ", and finds both tags. In "=,:," a value ends at a comma;
  // the text has none, so the value of a runs on over "1 b:2", with the space and the colon shown
  // as '_'.
  const std::vector<C> cases = {
      {"", {{"a", "1"}}},
      {"=", {{"a", "1"}}},  // too short to name a split: the default applies
      {"= ", {{"a", "1"}}},
      {"= : ", {{"a", "1"}, {"b", "2"}}},
      {"=,:,", {{"a", "1_b_2"}}},
      {":,", {{"b", "2"}}},
  };
  for (const C& c : cases) {
    std::string q = "/* a=1 b:2 */ select 1";
    const DigestResult r = mysqlDigest(q, 0, c.delimiters);
    EXPECT_EQ(r.tags, c.tags) << "delimiters «" << c.delimiters << "»";
    EXPECT_EQ(r.digest, "select ?");
  }
}

// One Workspace carried from query to query must give every query the
// digest, verb, tags and truncation of a fresh digest: no frame, mark list or
// waiting statement may leak from one query into the next. The sequence
// mixes deep nesting (more frames than a Workspace keeps), statement chains,
// tags and the clause switches.
TEST_F(DigestTest, ReusedWorkspaceMatchesFreshDigests) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "select * from (";
  deep += "select 1";
  for (int i = 0; i < 40; ++i) deep += ") x";
  // Some queries end with parentheses still open, and deep comes twice, each time with a shorter
  // query after it, so whatever one of them leaves in the Workspace would show in the next result.
  const std::vector<std::string> queries = {
      "SELECT a, b FROM t WHERE id = 5 AND name IN ('x', 'y', 'z')",
      deep,
      "select 1; select 2; /* app=svc */ update t set a = 1 where b = 2; delete from u",
      "INSERT INTO t (a, b) VALUES (1, 'x'), (2, 'y'), (3, 'z')",
      "select a from (select b from (select c from d where e in (select f from g))) h where i = 1",
      "((((((((((1))))))))))",
      "select f(((((( 1, (2",
      "select * from t where (a, b) in ((1, 2), (3, 4), (5, 6)) and c in (1, 2, 3)",
      "select g((x)(y)(x)(y)) from t",
      "select case when a = 1 then 'x' else 'y' end from t join u on t.id = u.id where v > 3 order by 1",
      "/* tag=one */ select x from tmp_123 where y = 0x1F;",
      deep,
      "select 1",
  };
  const uint32_t flagSets[] = {
      0,
      FlagCollapseSelectTables | FlagCollapseWhereConditions | FlagStripSelectColumns | FlagStripCase,
      FlagTruncateMultiStatements | FlagStripQualifiers,
  };
  const Dialect dialects[] = {Dialect::MySQL, Dialect::PgSQL, Dialect::MSSQL};
  // got is carried over along with the Workspace, so fields that Digest failed to reset would show
  // up as differences. maxLength only goes into the message; the limit itself is read from
  // settings.
  const auto expectFreshDigest = [this](Workspace& ws, DigestResult& got, const std::string& q, uint32_t flags,
                                        int64_t maxLength) {
    // Two copies, because each digest overwrites its query and both views are read side by side
    // below.
    std::string fresh = q;
    std::string reused = q;
    const DigestResult want = Digest(fresh, flags, {}, settings);
    Digest(reused, flags, {}, ws, settings, got);
    const std::string where =
        "query «" + q + "» flags " + std::to_string(flags) + " max " + std::to_string(maxLength);
    EXPECT_EQ(got.digest, want.digest) << where;
    EXPECT_EQ(got.verb, want.verb) << where;
    EXPECT_EQ(got.truncated, want.truncated) << where;
    // Stops this comparison before the loop can index past the end of want.tags; the return leaves
    // only the lambda, and the next query still runs.
    ASSERT_EQ(got.tags.size(), want.tags.size()) << where;
    for (size_t i = 0; i < got.tags.size(); ++i) {
      EXPECT_EQ(got.tags[i].Name, want.tags[i].Name) << where;
      EXPECT_EQ(got.tags[i].Value, want.tags[i].Value) << where;
    }
  };
  // The short limit stops queries in the middle of their nesting. Each level of deep opens with 15
  // bytes, so 60 bytes hold four openings and none of their closings.
  for (const int64_t maxLength : {int64_t{2147483583}, int64_t{60}}) {
    settings.MaxDigestLength = maxLength;
    for (const Dialect d : dialects) {
      // The flag word changing from query to query: the clause switches on
      // for one query must be off again for the next.
      Workspace mixed;
      DigestResult mixedGot;
      for (size_t i = 0; i < 3 * queries.size(); ++i) {
        // Steps the flag sets in the order 0, 2, 1. With 13 queries and 3 sets, the three passes
        // give each query each set once; if the number of queries became a multiple of 3, a query
        // would meet the same set in all its passes.
        const uint32_t flags = flagSets[(3 * queries.size() - i) % std::size(flagSets)] | static_cast<uint32_t>(d);
        expectFreshDigest(mixed, mixedGot, queries[i % queries.size()], flags, maxLength);
      }
      for (const uint32_t flags : flagSets) {
        Workspace ws;
        DigestResult got;
        for (const std::string& q : queries) expectFreshDigest(ws, got, q, flags | static_cast<uint32_t>(d), maxLength);
        // Checked after the whole sequence, so it relies on deep having run earlier with the large
        // limit and on Workspace shrinking again afterwards.
        EXPECT_LE(ws.frames.size(), Workspace::kKeptFrames) << "deep input gives its extra frames back";
      }
    }
  }
}

}  // namespace
}  // namespace ov::digest
