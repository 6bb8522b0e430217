/*
 * Checks which column lists, table parts, WHERE conditions, CASE bodies and qualifiers the clause
 * tracker takes out of a digest, and at which byte counts it leaves them alone. A small driver
 * scans text that is already in digest form, in place, with a write position and a read position
 * over one buffer, and calls the tracker after words, at '(', at ';' and at the end. Some tests
 * skip the scan and set marks by hand to reach one position check at a time. The last part sends
 * raw SQL through the whole digest call, where literals, length limits, dialects and trigger texts
 * join in. Settings have to be filled in before a Scan is built or Digest is called, because the
 * switches are resolved once at the start.
 */
#include "digest/clauses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digest/digest.h"
#include "digest/flags.h"
#include "digest/scanners.h"
#include "digest/settings.h"

namespace ov::digest {
namespace {

// Stands for "scan the whole text" in the Scan constructor, which replaces it by the text length.
// The largest size_t can't be a real limit, so it doesn't clash with one.
constexpr size_t kWhole = static_cast<size_t>(-1);

// Every test starts from the engine defaults.
class ClausesTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so an expression set in one test is gone in the
  // next. Scan keeps a pointer to this member and not a copy, so a change made here after a Scan
  // was built is visible to it, although its switches stay as resolved.
  EngineSettings settings;

  // The ASSERT returns from this helper only, which is why it has to return void; the calling test
  // runs on, marked as failed and with a null target.
  static void setRegexp(Regexp& target, const std::string& pattern) {
    std::string error;
    target = compileRegexp(pattern, error);
    ASSERT_NE(target, nullptr) << error;
  }
};

// A scan state over a copy of text, with a small driver that feeds the
// clause tracker the way the core does, for text that is already in digest
// form (lower case, literals as '?', single spaces): words of [a-z0-9_$?]
// are copied and handed to the word step, '(' runs the INSERT check, ';'
// ends the statement and the rest is appended as digested. The byte after
// the text is a guard that no step may touch.
struct Scan {
  // Input and digest share these bytes: the digest grows from the front while the rest is still
  // unread. st.buf points into this string, so a copied or moved Scan would have a state that
  // points at another object's bytes.
  std::string buf;
  ScanState st;
  // Tells a digest that insertCheck ended early from one that reached the end of the text, as the
  // digest text alone doesn't show which way it was produced.
  bool insertStopped = false;

  // The order of the body matters: the guard is added first, then the pointer is taken, then
  // limits and flags are set, and setupClauses comes last because it reads them.
  Scan(const EngineSettings& settings, std::string text, uint32_t flags, bool overLong = false,
       size_t scanLimit = kWhole)
      : buf(std::move(text)) {
    // Has to come before data() is taken, since push_back may move the string to a new block and
    // leave st.buf dangling.
    buf.push_back('#');
    st.settings = &settings;
    st.buf = buf.data();
    // Leaves the guard out, so for a text of 31 bytes the length is 31 and the guard stands at
    // index 31, the first byte a splice must not reach.
    st.bufferLength = buf.size() - 1;
    // The main loop stops at scanLimit, while a word that has begun may be read on to inputLimit.
    // With a limit of 25 in a text of 31 bytes, a word that starts at 21 is still copied whole
    // unless the test lowers inputLimit too.
    st.scanLimit = scanLimit == kWhole ? st.bufferLength : scanLimit;
    st.inputLimit = st.bufferLength;
    // Both fields get the same value because the driver applies no trigger texts; a difference
    // between them would mean that a trigger had added flags.
    st.flagsArg = st.flags = flags;
    st.overLong = overLong;
    setupClauses(st);
  }

  // '?' and '$' count as word bytes here, so a replaced literal is handed to the word step like a
  // name. '.' doesn't, so "s.t" reaches the tracker as the two words "s" and "t" with the dot
  // copied between them.
  static bool isWordPart(char c) { return isWordByte(c) || c == '$' || c == '?'; }

  // Works in place as long as writePos is not past readPos. Before the first splice the two are
  // equal and the byte is copied onto itself; after a splice has shortened the digest, the unread
  // input is moved down over the freed bytes.
  void copyByte() { buf[st.writePos++] = buf[st.readPos++]; }

  // wordStart is taken before the copy, so that st.wordStart to st.writePos spans just this word
  // when the tracker looks at it. The tracker may move writePos back afterwards, for instance to
  // drop a qualifier.
  void word() {
    st.wordStart = st.writePos;
    while (st.readPos < st.inputLimit && isWordPart(buf[st.readPos])) copyByte();
    // The driver has no path for another step result, so one would show up as a test failure here
    // and not be lost.
    EXPECT_EQ(clauseWordStep(st), Step::Continue);
  }

  // Only the first statement is tracked. The ';' and the text behind it are copied without word
  // steps, so they set no marks and nothing in them is stripped on its own account.
  void statementEnd() {
    // Called while the ';' is still unread, with readPos as the limit: a marker may use the bytes
    // up to the ';' but can't write over it before copyByte has moved it.
    finishStatement(st, st.readPos);
    copyByte();
    while (st.readPos < st.bufferLength) copyByte();
    // Ends the loop in run(), after which the final collapseTables and finishStatement still run
    // over the longer digest.
    st.readPos = st.inputLimit;
  }

  // Runs the scan and the finish; returns the digest with trailing spaces
  // and ';' removed, as the core returns it.
  std::string run() {
    // An INSERT ... SET ends the scan through this condition too, because the word step then sets
    // readPos to scanLimit.
    while (st.readPos < st.scanLimit) {
      // Kept in a local because copyByte moves readPos on, and the parenthesis checks below still
      // need the byte that was copied.
      const char c = buf[st.readPos];
      if (isWordPart(c)) {
        word();
        continue;
      }
      if (c == ';') {
        statementEnd();
        continue;
      }
      copyByte();
      // The depth goes down after ')' is written and up after '(' is checked, so words between the
      // two are seen one level deeper. That is how the FROM in "f(a from b)" is told from the FROM
      // that ends the column list.
      if (c == ')') --st.parenDepth;
      if (c != '(') continue;
      // Runs when '(' is already in the digest, since the "...)" is added behind it. On true the
      // digest is returned at once, with no finish steps and no trimming, so a digest may end in
      // "(".
      if (insertCheck(st)) {
        insertStopped = true;
        return digest();
      }
      // Raised only after insertCheck, which therefore sees the depth outside the parenthesis just
      // written.
      ++st.parenDepth;
    }
    // The table part is collapsed first, and the marks behind it are shifted so that
    // finishStatement finds the conditions in their new place. The order also decides who wins
    // when the two spans overlap: here the tables do, while at a ';' only finishStatement runs and
    // the column list wins.
    collapseTables(st);
    // Resets the marks after it has used them. The trimming that follows explains why a list cut
    // down to nothing gives "select" and not "select " with a space.
    finishStatement(st, st.scanLimit);
    while (st.writePos > 0 && (buf[st.writePos - 1] == ' ' || buf[st.writePos - 1] == ';')) --st.writePos;
    return digest();
  }

  // The bytes from writePos on are unread input or leftovers of a longer digest, so only the
  // prefix is returned.
  std::string digest() const { return buf.substr(0, st.writePos); }
  bool guardIntact() const { return buf.back() == '#'; }
};

// ---------------------------------------------------------------------------
// Switch resolution.

struct SetupCase {
  const char* name;
  uint32_t flags;
  // Stands in for a query above the length limit; it decides whether the OnTruncate flags count.
  bool overLong;
  bool regexps;  // every clause regexp set
  // Each rule has a switch and a gate. The switch means the rule is on by flag; the gate means an
  // expression still has to match the digest before the rule applies. In the rows below no rule
  // has both set.
  bool stripSelect, selectGate, stripUpdate, updateGate, stripInsert, insertGate;
  bool collapseTables, tablesGate, collapseWhere, whereGate, stripCase;
};

// Checks the result of setupClauses alone, with no text and no scan.
class SetupTest : public ClausesTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupTest, ResolvesSwitches) {
  const SetupCase& c = GetParam();
  // Only the presence of an expression matters at set-up. The pattern "x" is not matched against
  // anything here, so the gates stay open and the switches stay off.
  if (c.regexps) {
    EngineSettings& s = settings;
    setRegexp(s.SelectColumnsRegexp, "x");
    setRegexp(s.UpdateColumnsRegexp, "x");
    setRegexp(s.InsertColumnsRegexp, "x");
    setRegexp(s.TablesRegexp, "x");
    setRegexp(s.WhereClauseRegexp, "x");
  }
  ScanState st;
  st.settings = &settings;
  st.flags = c.flags;
  st.overLong = c.overLong;
  st.clause.selectColumnsStart = 5;  // left over from an earlier use of the frame
  // A recorded table that has to be gone after the set-up; a name left from an earlier call would
  // otherwise point into a different text and turn up in the new table list.
  st.tables.names.push_back(TableName{1, 2, false});
  setupClauses(st);
  const ClauseTracker& t = st.clause;
  EXPECT_EQ(t.stripSelect, c.stripSelect);
  EXPECT_EQ(t.selectRegexpGate, c.selectGate);
  EXPECT_EQ(t.stripUpdate, c.stripUpdate);
  EXPECT_EQ(t.updateRegexpGate, c.updateGate);
  EXPECT_EQ(t.stripInsert, c.stripInsert);
  EXPECT_EQ(t.insertRegexpGate, c.insertGate);
  EXPECT_EQ(t.collapseTables, c.collapseTables);
  EXPECT_EQ(t.tablesRegexpGate, c.tablesGate);
  EXPECT_EQ(t.collapseWhere, c.collapseWhere);
  EXPECT_EQ(t.whereRegexpGate, c.whereGate);
  EXPECT_EQ(t.stripCase, c.stripCase);
  // -1 means "no mark". Position 0 couldn't serve for that, as it is a valid place in the digest.
  EXPECT_EQ(t.selectColumnsStart, -1);
  EXPECT_TRUE(st.tables.names.empty());
}

// The four rules that have an over-long form. INSERT stripping has none, so it is missing here and
// stays off in the "onTruncateLong" row.
constexpr uint32_t OnTruncate = FlagStripSelectColumnsOnTruncate | FlagStripUpdateColumnsOnTruncate |
                                FlagCollapseSelectTablesOnTruncate |
                                FlagCollapseWhereConditionsOnTruncate;
// The flags that work for a query of any length. FlagStripCase is left out because these rules
// turn CASE stripping off, which the rows below check separately.
constexpr uint32_t Always = FlagStripSelectColumns | FlagStripUpdateColumns | FlagStripInsertColumns |
                            FlagCollapseSelectTables | FlagCollapseWhereConditions;

// After the two inputs each row lists switch and gate in pairs for SELECT, UPDATE, INSERT, tables
// and WHERE, with the CASE switch last. CASE stripping gives way to any other rule that is
// switched on or gated: it is off beside FlagStripSelectColumns and beside the expressions. It
// stays on beside the OnTruncate flags when the query is short, since those then resolve to
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Clauses, SetupTest,
    ::testing::Values(
        SetupCase{"nothing", 0, false, false, false, false, false, false, false, false, false, false,
                  false, false, false},
        SetupCase{"always", Always, false, false, true, false, true, false, true, false, true, false,
                  true, false, false},
        SetupCase{"onTruncateShort", OnTruncate, false, false, false, false, false, false, false, false,
                  false, false, false, false, false},
        SetupCase{"onTruncateLong", OnTruncate, true, false, true, false, true, false, false, false,
                  true, false, true, false, false},
        SetupCase{"regexpsOnly", 0, false, true, false, true, false, true, false, true, false, true,
                  false, true, false},
        SetupCase{"flagsWinOverRegexps", Always, false, true, true, false, true, false, true, false,
                  true, false, true, false, false},
        // The insert gate follows the flag itself, not an over-long query.
        SetupCase{"insertGateWithTruncateFlags", OnTruncate, true, true, true, false, true, false,
                  false, true, true, false, true, false, false},
        SetupCase{"caseAlone", FlagStripCase, false, false, false, false, false, false, false, false,
                  false, false, false, false, true},
        SetupCase{"caseWithSelect", FlagStripCase | FlagStripSelectColumns, false, false, true, false,
                  false, false, false, false, false, false, false, false, false},
        SetupCase{"caseWithRegexp", FlagStripCase, false, true, false, true, false, true, false, true,
                  false, true, false, true, false},
        SetupCase{"caseWithTruncateFlagsShort", FlagStripCase | OnTruncate, false, false, false, false,
                  false, false, false, false, false, false, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Whole statements through the driver, no regular expressions.

struct FlowCase {
  const char* name;
  uint32_t flags;
  // Has to be in digest form already: lower case, '?' for literals and no spaces around '='. The
  // driver changes none of this, so the byte counts in the rows can be read straight from the
  // text.
  std::string text;
  std::string digest;
};

// Runs rows through Scan with flags only, so a failure points at the tracker and not at the core
// that normally writes the words.
class FlowTest : public ClausesTest, public ::testing::WithParamInterface<FlowCase> {};

// Besides the text, each row checks that the guard byte is untouched and that the digest didn't
// outgrow its buffer, which would catch a splice that gives the right text by writing too far.
TEST_P(FlowTest, Digest) {
  const FlowCase& c = GetParam();
  Scan s(settings, c.text, c.flags);
  EXPECT_EQ(s.run(), c.digest);
  EXPECT_TRUE(s.guardIntact());
  EXPECT_LE(s.st.writePos, s.st.bufferLength);
}

// The span runs from behind SELECT to the start of FROM and is replaced only when it is longer
// than " <columns> ", which is 11 bytes. " aaaa, bbb " is 11 bytes and stays; " aaaa, bbbb " is 12
// and goes. Without a FROM the list runs to the end, and one with no room for the marker is cut
// off: "select aaaaaaa" has 8 bytes behind SELECT where " <columns>" needs 10, so "select" is
// left.
constexpr uint32_t Sel = FlagStripSelectColumns;
// Uses the same marker as the SELECT list, but the span starts behind SET and ends at WHERE or at
// the statement's end. Each flag acts on its own kind of statement, which the two crossed rows
// check.
constexpr uint32_t Upd = FlagStripUpdateColumns;
// The table part starts behind FROM and takes in the joins with their ON conditions. Names are
// listed in sorted order, so "orders o join customers c" gives "customers, orders". For "t1, t2"
// the list text would be longer than what it replaces, so the part stays as written.
constexpr uint32_t Tbl = FlagCollapseSelectTables;
// With a keyword behind the conditions the marker " <conditions> " takes 14 bytes. " aaaa=bbbbbbb
// " is 14 bytes and stays; one more letter makes it 15 and it is replaced.
constexpr uint32_t Whr = FlagCollapseWhereConditions;
// A word is dropped once a '.' follows it, so "s.t.c" loses "s" and then "t" and ends as "c". A
// space before the dot doesn't prevent this.
constexpr uint32_t Qual = FlagStripQualifiers;
// The body between CASE and its matching END becomes a single '~'. Nested CASEs are counted, so
// the inner END doesn't close the outer one, and an unclosed CASE is cut to "case~".
constexpr uint32_t Cas = FlagStripCase;

// The later rows check how one splice moves the marks of another. In "marksShiftAfterSemicolon"
// the list from 6 to 24 shrinks from 18 bytes to 11, so the table mark moves from 28 to 21 and
// still stands behind FROM. In the "fromInFunction" rows the table part starts at the FROM inside
// trim(), within the column list. At the end the tables collapse first and remove the real FROM,
// so the column strip is given up; at a ';' the columns go first and the table mark is lost with
// them.
INSTANTIATE_TEST_SUITE_P(
    Clauses, FlowTest,
    ::testing::Values(
        // SELECT columns.
        FlowCase{"selectStripped", Sel, "select id, name, email from users where id=?",
                 "select <columns> from users where id=?"},
        FlowCase{"selectShortKept", Sel, "select a, b from t where x=?", "select a, b from t where x=?"},
        FlowCase{"selectElevenBytesKept", Sel, "select aaaa, bbb from t", "select aaaa, bbb from t"},
        FlowCase{"selectTwelveBytesStripped", Sel, "select aaaa, bbbb from t",
                 "select <columns> from t"},
        FlowCase{"selectToEnd", Sel, "select aaaa, bbbb, cccc", "select <columns>"},
        FlowCase{"selectShortToEnd", Sel, "select ?", "select"},
        FlowCase{"selectNineToEndCut", Sel, "select aaaaaaa", "select"},
        FlowCase{"explainSelect", Sel, "explain select aaaa, bbbb, cccc from t",
                 "explain select <columns> from t"},
        FlowCase{"withNotStripped", Sel, "with x as (select ?) select aaaa, bbbb, cccc from x",
                 "with x as (select ?) select aaaa, bbbb, cccc from x"},
        FlowCase{"fromInsideParensIgnored", Sel, "select f(a from b), cccc, dddd from t",
                 "select <columns> from t"},
        // UPDATE SET lists.
        FlowCase{"updateStripped", Upd, "update t set aaaa=?, bbbb=?, cccc=? where id=?",
                 "update t set <columns> where id=?"},
        FlowCase{"updateToEnd", Upd, "update t set aaaa=?, bbbb=?, cccc=?", "update t set <columns>"},
        FlowCase{"updateShortKept", Upd, "update t set a=? where id=?", "update t set a=? where id=?"},
        FlowCase{"selectFlagOnUpdate", Sel, "update t set aaaa=?, bbbb=?, cccc=? where id=?",
                 "update t set aaaa=?, bbbb=?, cccc=? where id=?"},
        FlowCase{"updateFlagOnSelect", Upd, "select aaaa, bbbb, cccc from t", "select aaaa, bbbb, cccc from t"},
        // Tables.
        FlowCase{"tablesWithEnd", Tbl, "select a from t1 join t2 on t1.x=t2.y where b=? order by a",
                 "select a from <tables: t1, t2> where b=? order by a"},
        FlowCase{"tablesToEnd", Tbl, "select a from orders o join customers c on o.cid=c.id",
                 "select a from <tables: customers, orders>"},
        FlowCase{"tablesLongerKept", Tbl, "select a from t1, t2 where b=?", "select a from t1, t2 where b=?"},
        FlowCase{"tablesBeforeSelectIgnored", Tbl, "with x from aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                 "with x from aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        // WHERE conditions.
        FlowCase{"whereWithEnd", Whr, "select * from t where a=? and b=? and c=? order by d",
                 "select * from t where <conditions> order by d"},
        FlowCase{"whereToEnd", Whr, "select * from t where a=? and b=? and c=?",
                 "select * from t where <conditions>"},
        FlowCase{"whereShortKept", Whr, "select * from t where a=?", "select * from t where a=?"},
        FlowCase{"whereFifteenBytesReplaced", Whr, "select * from t where aaaaa=bbbbbbb limit ?",
                 "select * from t where <conditions> limit ?"},
        FlowCase{"whereFourteenBytesKept", Whr, "select * from t where aaaa=bbbbbbb limit ?",
                 "select * from t where aaaa=bbbbbbb limit ?"},
        FlowCase{"allThree", Sel | Tbl | Whr,
                 "select aaaa, bbbb, cccc from t1 join t2 on t1.x=t2.y where b=? and c=? and d=?",
                 "select <columns> from <tables: t1, t2> where <conditions>"},
        FlowCase{"allThreeWithEnds", Sel | Tbl | Whr,
                 "select aaaa, bbbb, cccc from t1 join t2 on t1.x=t2.y where b=? and c=? and d=? "
                 "group by aaaa",
                 "select <columns> from <tables: t1, t2> where <conditions> group by aaaa"},
        // CASE.
        FlowCase{"caseStripped", Cas, "select case when a=? then ? else ? end as c from t",
                 "select case~end as c from t"},
        FlowCase{"caseNestedAndParenthesised", Cas,
                 "select case when a=? then case when b then ? end else ? end, (case x when ? then ? end) "
                 "from t",
                 "select case~end, (case~end) from t"},
        FlowCase{"caseUnclosed", Cas, "select case when a=? then ?", "select case~"},
        FlowCase{"caseOffWithSelect", Cas | Sel, "select case when a then b end from t",
                 "select <columns> from t"},
        // Qualifiers.
        FlowCase{"qualifiersDropped", Qual, "select a.b from s.t where s.t.c=?", "select b from t where c=?"},
        FlowCase{"qualifierBeforeSpaceAndDot", Qual, "select s .t from u", "select t from u"},
        FlowCase{"qualifierTablesShowLastPart", Qual | Tbl, "select a from mydb.t1 join mydb.t2 on x=y",
                 "select a from <tables: t1, t2>"},
        // Statements ended by ';' (the rest is appended as digested).
        FlowCase{"marksShiftAfterSemicolon", Sel | Tbl,
                 "select aaaa, bbbb, cccc from t1 join t2 on x=y where b=?; select ?",
                 "select <columns> from <tables: t1, t2> where b=?; select ?"},
        FlowCase{"tablesToEndAfterSemicolon", Tbl, "select a from t1 join t2 on t1.x=t2.y; select b from u",
                 "select a from <tables: t1, t2>"},
        FlowCase{"whereCutDropsTables", Tbl | Whr,
                 "select a where b=? and c=? join tbl on aaaa=bbbb where d=?;", "select a where <conditions>"},
        // The table list starts inside the column list.
        FlowCase{"fromInFunctionThenTables", Sel | Tbl, "select trim(both x from y) as aaaaaaaaaa from t",
                 "select trim(both x from <tables: t, y>"},
        FlowCase{"fromInFunctionWithWhere", Sel | Tbl | Whr,
                 "select trim(both x from y) as aaaaaaaaaa from t where a=? and b=? and c=?",
                 "select trim(both x from <tables: t, y> where <conditions>"},
        FlowCase{"fromInFunctionSemicolon", Sel | Tbl, "select trim(both x from y) as aaaaaaaaaa from t;",
                 "select <columns> from t"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// INSERT and REPLACE.

TEST_F(ClausesTest, InsertFirstParenEndsDigest) {
  // stopped is checked apart from the text, since a digest that was only cut would otherwise look
  // the same as one that insertCheck ended.
  struct Case {
    std::string text, digest;
    bool stopped;
  };
  // The "...)" is written only when it fits in the text. "insert into t values (" has 22 bytes, so
  // the end is at 26 of 27 and the marker fits. "replace into t values (" has 23, and 27 would
  // pass the 25 bytes of input, so the digest stops at "(". The last two rows check that INSERT
  // without a parenthesis and a '(' outside INSERT don't stop the scan.
  const std::vector<Case> cases = {
      {"insert into t (a, b, c) values (?)", "insert into t (...)", true},
      {"insert into t values (?, ?)", "insert into t values (...)", true},
      {"replace into t values (?)", "replace into t values (", true},
      {"insert into t select a from u", "insert into t select a from u", false},
      {"select a from t where x in (?)", "select a from t where x in (?)", false},
  };
  for (const Case& c : cases) {
    Scan s(settings, c.text, FlagStripInsertColumns);
    EXPECT_EQ(s.run(), c.digest) << c.text;
    EXPECT_EQ(s.insertStopped, c.stopped) << c.text;
    EXPECT_TRUE(s.guardIntact());
  }
}

TEST_F(ClausesTest, InsertSetEndsScan) {
  // "insert into t set" has 17 bytes and " <columns>" adds 10, which makes 27 of the 31 available.
  // The values behind SET are not read at all.
  Scan s(settings, "insert into t set a=?, b=?, c=?", FlagStripInsertColumns);
  EXPECT_EQ(s.run(), "insert into t set <columns>");
  // Shows that the word step itself ended the scan and that the loop didn't just run out of text.
  EXPECT_EQ(s.st.readPos, s.st.scanLimit);

  // No room up to the input limit: the scan still ends after SET.
  Scan tight(settings, "insert into t set a=?", FlagStripInsertColumns);
  // The text has 21 bytes and the marker would need 27, so it is left out. The assignment behind
  // SET still doesn't reach the digest.
  EXPECT_EQ(tight.run(), "insert into t set");
  EXPECT_TRUE(tight.guardIntact());
}

TEST_F(ClausesTest, InsertRegexpSeesUnreadInputUpToScanLimit) {
  // The word stands behind the column list, so a match against the written digest alone could not
  // succeed at the first '('.
  setRegexp(settings.InsertColumnsRegexp, "values");
  // At the first '(' the digest is "insert into t (": the match lies in the
  // unread input.
  Scan s(settings, "insert into t (a, b) values (?)", 0);
  EXPECT_EQ(s.run(), "insert into t (...)");

  // With the scan limit before "values" the expression does not match.
  Scan cut(settings, "insert into t (a, b) values (?)", 0, true, 25);
  // Lowered as well, because word() copies up to inputLimit and would otherwise finish "values",
  // which starts at 21, and give a longer digest than the limit of 25 allows.
  cut.st.inputLimit = 25;
  EXPECT_EQ(cut.run(), "insert into t (a, b) valu");
  // Only "valu" lies before the scan limit, so the expression finds no match and the '(' is passed
  // like any other.
  EXPECT_FALSE(cut.insertStopped);

  // This pattern can match in the part already written when the '(' arrives. The new expression
  // counts for the scans built below, as each resolves its gates in its own constructor.
  setRegexp(settings.InsertColumnsRegexp, "into big");
  Scan big(settings, "insert into big (a,b) values (?)", 0);
  EXPECT_EQ(big.run(), "insert into big (...)");
  Scan small(settings, "insert into small (a,b) values (?)", 0);
  EXPECT_EQ(small.run(), "insert into small (a,b) values (?)");
}

TEST_F(ClausesTest, InsertSetWithFailedRegexpSwitchesOff) {
  setRegexp(settings.InsertColumnsRegexp, "into big");
  // The text has both a SET and a later '(', the two places where INSERT stripping can act, so a
  // gate that stayed open would get a second chance at the parenthesis.
  Scan s(settings, "insert into t set a=?, b=(?)", 0);
  EXPECT_EQ(s.run(), "insert into t set a=?, b=(?)");
  // A failed match closes the gate for the rest of the call, so the expression is not tried again.
  EXPECT_FALSE(s.st.clause.insertRegexpGate);
}

// ---------------------------------------------------------------------------
// Regular-expression gates (matched against the digest written so far).

TEST_F(ClausesTest, RegexpGates) {
  struct Case {
    const char* what;
    std::string text, digest;
  };
  // All four gates are open in every row, and the flags are 0. A row therefore also shows that the
  // expressions that don't match leave their own clauses alone while another one is applied.
  setRegexp(settings.SelectColumnsRegexp, "from users");
  setRegexp(settings.UpdateColumnsRegexp, "update big");
  setRegexp(settings.TablesRegexp, "join");
  // Contains the keyword itself, so it can match only once WHERE is in the digest. In the same way
  // "from users" needs the table name, which comes behind the column list it decides about.
  setRegexp(settings.WhereClauseRegexp, "from t where");
  const std::vector<Case> cases = {
      {"select", "select id, name, email from users where x=?", "select <columns> from users where x=?"},
      {"select other", "select id, name, email from orders where x=?",
       "select id, name, email from orders where x=?"},
      {"select to end", "select id, name, email from users", "select <columns> from users"},
      {"update", "update big set aaaa=?, bbbb=?, cccc=?", "update big set <columns>"},
      {"update other", "update small set aaaa=?, bbbb=?, cccc=?", "update small set aaaa=?, bbbb=?, cccc=?"},
      {"tables", "select a from t1 join t2 on x.a=y.b", "select a from <tables: t1, t2>"},
      {"tables other", "select a from t1 left outer apply t2", "select a from t1 left outer apply t2"},
      {"where", "select * from t where a=? and b=? and c=?", "select * from t where <conditions>"},
      {"where other", "select * from u where a=? and b=? and c=?", "select * from u where a=? and b=? and c=?"},
  };
  for (const Case& c : cases) {
    Scan s(settings, c.text, 0);
    EXPECT_EQ(s.run(), c.digest) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Guards: splices whose positions are not inside the digest, or that would
// write over the read position, are not applied.

// A nested call that ended at its closing parenthesis: the digest must stay
// shorter than the read position, since the caller writes the ')' back.
TEST_F(ClausesTest, ClosedByParenLeavesRoomForParenthesis) {
  // Written by hand as the digest of a subquery whose input "pk < opk.pk" had two more spaces.
  // That input is 33 bytes long, which gives the first ')' position below; the whole-digest row
  // "whereInSubqueryToItsParen" reaches the same state from real SQL.
  const std::string digest = "select x from t where pk<opk.pk";  // 31 bytes, WHERE at 21
  // 21 bytes up to WHERE and 13 for " <conditions>", so 34 in all, and the last one lands at index
  // 33.
  const std::string collapsed = "select x from t where <conditions>";
  struct Case {
    // Index of the ')' in the text. The bytes between the digest and this index stand for input
    // that was read but left nothing in the digest.
    size_t parenAt;
    bool closedByParen;
    std::string digest;
  };
  // With the ')' at 33 the marker would end on it: not applied in a call
  // closed by it, applied when the scan simply ended there.
  const std::vector<Case> cases = {
      {33, true, digest}, {34, true, collapsed}, {33, false, collapsed}};
  for (const Case& c : cases) {
    // Pads with 2 or 3 bytes, so that the 31 bytes of digest are followed by a ')' at 33 or 34.
    std::string text = digest + std::string(c.parenAt - digest.size(), 'k') + ") from u";
    Scan s(settings, text, FlagCollapseWhereConditions);
    s.st.writePos = digest.size();
    // The call has read the ')' but not written it, so the read position is one past it. Without
    // closedByParen the marker may fill everything before this position, and 34 bytes fit exactly.
    s.st.readPos = c.parenAt + 1;
    s.st.closedByParen = c.closedByParen;
    // Set by hand because no word step ran; it is the position right behind WHERE.
    s.st.clause.whereStart = 21;
    collapseTables(s.st);
    finishStatement(s.st, s.st.scanLimit);
    EXPECT_EQ(s.digest(), c.digest) << c.parenAt;
    // The bound is one byte tighter when the call was closed by the parenthesis, since that byte
    // has to stay free for the caller.
    EXPECT_LE(s.st.writePos, c.closedByParen ? c.parenAt : c.parenAt + 1);
  }
}

// The '~' would go to index 11, which is where the ')' stands. The splice is skipped, so "case"
// keeps no marker, but the mark is reset all the same.
TEST_F(ClausesTest, ClosedByParenUnclosedCase) {
  Scan s(settings, "select case) from t", FlagStripCase);
  s.st.writePos = 11;
  s.st.readPos = 12;
  s.st.closedByParen = true;
  s.st.clause.caseStart = 11;
  // One CASE is open and has no END, the state the scan leaves when a subquery closes inside it.
  s.st.clause.caseNesting = 1;
  finishStatement(s.st, s.st.scanLimit);
  EXPECT_EQ(s.digest(), "select case");
  EXPECT_EQ(s.st.clause.caseStart, -1);
}

TEST_F(ClausesTest, MarksOutsideDigestNotApplied) {
  {
    Scan s(settings, "select aaaa, bbbb, cccc from t", FlagStripSelectColumns);
    // Makes the digest the first 20 bytes, so the start mark at 6 is inside it and only the end
    // mark is wrong.
    s.st.writePos = s.st.readPos = 20;
    s.st.clause.selectColumnsStart = 6;
    s.st.clause.selectColumnsEnd = 24;  // past the digest
    finishStatement(s.st, s.st.scanLimit);
    EXPECT_EQ(s.digest(), "select aaaa, bbbb, c");
  }
  {
    Scan s(settings, "select a from t where aaaa=bbbb and c=d", FlagCollapseWhereConditions);
    // Here the start mark itself lies behind the digest. A span taken from 21 to 10 would have a
    // negative length, so the rule has to drop it before any arithmetic.
    s.st.writePos = s.st.readPos = 10;
    s.st.clause.whereStart = 21;  // past the digest
    finishStatement(s.st, s.st.scanLimit);
    EXPECT_EQ(s.digest(), "select a f");
  }
  {
    Scan s(settings, "select a from t1 join t2 on a=b where c=d", FlagCollapseSelectTables);
    s.st.writePos = s.st.readPos = 30;
    s.st.clause.tablesStart = 13;
    s.st.clause.tablesEnd = 34;  // past the digest
    // Position and length of "t1" and "t2" in the digest. Both lie within the 30 bytes written, so
    // only the end mark at 34 can be the reason that nothing is collapsed.
    s.st.tables.names = {{14, 2, false}, {22, 2, false}};
    collapseTables(s.st);
    EXPECT_EQ(s.digest(), "select a from t1 join t2 on a=");
  }
}

// A table name whose view reaches past the digest (a name dropped again and
// not written over) is left out of the list.
TEST_F(ClausesTest, TableViewsPastDigestLeftOut) {
  Scan s(settings, "select a from t1 join verylongname", FlagCollapseSelectTables);
  s.st.writePos = 24;  // "select a from t1 join ve"
  // Puts the whole input behind the read position, so that room for the marker is not what this
  // test depends on.
  s.st.readPos = s.st.bufferLength;
  s.st.clause.tablesStart = 13;
  // The second entry covers 22 to 34 while the digest ends at 24. Listing it would print bytes
  // that no longer belong to the digest.
  s.st.tables.names = {{14, 2, false}, {22, 12, false}};
  // The sum of the recorded name lengths, 2 and 12, which has to agree with a list that was filled
  // by hand.
  s.st.tables.total = 14;
  collapseTables(s.st);
  // The space at the end is part of the marker; it shows because collapseTables is called directly
  // and the trimming in run() doesn't happen.
  EXPECT_EQ(s.digest(), "select a from <tables: t1> ");
}

// A word cut at the scan limit left nothing (or less than nothing) in the
// digest: only the switch-off rules apply.
TEST_F(ClausesTest, EmptyWordOnlySwitchesOff) {
  Scan s(settings, "select aaaa", FlagStripSelectColumns | FlagCollapseSelectTables | FlagStripQualifiers);
  // This flag and the next put the tracker in the state where a normal word would be recorded as a
  // table, so an empty list afterwards shows that the length was checked first.
  s.st.clause.selectSeen = true;
  s.st.clause.expectTable = true;
  s.st.writePos = 5;
  // One past writePos, so the word's length comes out as -1. A check for zero alone would let this
  // through.
  s.st.wordStart = 6;
  s.st.readPos = 11;
  clauseWordStep(s.st);
  // The word is not SELECT, so the column rule is switched off even though there is nothing to
  // read in the digest.
  EXPECT_FALSE(s.st.clause.stripSelect);
  EXPECT_TRUE(s.st.tables.names.empty());
  // Still set, so the next real word can be taken as the table name.
  EXPECT_TRUE(s.st.clause.expectTable);
  EXPECT_EQ(s.st.writePos, 5u);
}

TEST_F(ClausesTest, NoWordStepInsideExecComment) {
  Scan s(settings, "select aaaa, bbbb, cccc from t", FlagStripSelectColumns);
  s.st.inExecComment = true;
  s.st.wordStart = 0;
  // "select" has just been written. Outside such a comment the step would set the column mark at
  // 6, so a mark of -1 shows that it returned early.
  s.st.writePos = s.st.readPos = 6;
  clauseWordStep(s.st);
  EXPECT_EQ(s.st.clause.selectColumnsStart, -1);
  // Still on, so a SELECT that comes after the comment can be stripped.
  EXPECT_TRUE(s.st.clause.stripSelect);
}

TEST_F(ClausesTest, ForgetQualifierTable) {
  ScanState st;
  st.settings = &settings;
  st.tables.names = {{14, 2, false}, {20, 4, false}};
  // Kept equal to the sum of the entry lengths, 2 and 4, because removing an entry subtracts its
  // length.
  st.tables.total = 6;
  // The list has two entries, the same count as before the quoted name, so that name was not
  // recorded and nothing may be removed.
  forgetQualifierTable(st, 2);  // nothing recorded since
  EXPECT_EQ(st.tables.names.size(), 2u);
  EXPECT_FALSE(st.clause.expectTable);
  // With one entry before the name, the second was added by it. It is taken off, the total falls
  // from 6 to 2, and the next part of the dotted name is expected as the table.
  forgetQualifierTable(st, 1);
  ASSERT_EQ(st.tables.names.size(), 1u);
  EXPECT_EQ(st.tables.total, 2);
  EXPECT_TRUE(st.clause.expectTable);
}

TEST_F(ClausesTest, FinishResetsMarksNotTables) {
  Scan s(settings, "select a from t where b=?", FlagCollapseSelectTables | FlagCollapseWhereConditions);
  // The scan is driven by hand because run() would go on to the finish steps, and the marks have
  // to be read between the two.
  while (s.st.readPos < s.st.scanLimit) {
    if (Scan::isWordPart(s.buf[s.st.readPos])) {
      s.word();
    } else {
      s.copyByte();
    }
  }
  // The position behind WHERE, which starts at 16. The condition " b=?" is shorter than its
  // marker, so the finish below moves nothing and the table marks can be compared with plain
  // numbers.
  EXPECT_EQ(s.st.clause.whereStart, 21);
  finishStatement(s.st, s.st.readPos);
  EXPECT_EQ(s.st.clause.whereStart, -1);
  // The table marks outlive the statement's end, because collapseTables runs only at the finish of
  // the call and may still collapse a first statement that a ';' has closed. They run from behind
  // FROM at 13 to the start of WHERE at 16.
  EXPECT_EQ(s.st.clause.tablesStart, 13);
  EXPECT_EQ(s.st.clause.tablesEnd, 16);
  EXPECT_EQ(s.st.tables.names.size(), 1u);
}

// ---------------------------------------------------------------------------
// Whole digests in the MySQL dialect (what the mysql entry point passes on).

namespace whole {

struct Case {
  const char* name;
  uint32_t flags;
  std::string query;
  std::string digest;
  // This field and the next come last with defaults, so that only rows about over-long queries
  // have to give them.
  bool truncated = false;
  int64_t maxLength = 2147483583;
};

// Digest of query with the MySQL dialect bit, as mysql::CustomDigest calls
// it; checks that the digest is a prefix view of the buffer and no longer
// than the query.
std::string mysqlDigest(const EngineSettings& settings, std::string& query, uint32_t flags,
                        bool* truncated = nullptr) {
  // Taken before the call, because Digest writes into the query's own buffer and the bound has to
  // be the input's length.
  const size_t length = query.size();
  const DigestResult r = Digest(query, flags | FlagDialectMySQL, {}, settings);
  // The digest has to be a view of the query's first bytes. After the call the query no longer
  // holds the SQL that was passed in.
  EXPECT_EQ(r.digest.data(), query.data());
  EXPECT_LE(r.digest.size(), length);
  if (truncated != nullptr) *truncated = r.truncated;
  // Copied out, so that the result doesn't depend on the caller's buffer staying alive or
  // unchanged.
  return std::string(r.digest);
}

class WholeTest : public ClausesTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ClausesTest::SetUp();
    settings.CollapsePrefixes = {"temp_", "tmp_"};
  }
};

TEST_P(WholeTest, Digest) {
  const Case& c = GetParam();
  // Has to be set before the digest call, which compares the query with this limit to decide
  // whether it is over-long.
  settings.MaxDigestLength = c.maxLength;
  // A copy is needed, as the row is const and the digest overwrites its input.
  std::string query = c.query;
  bool truncated = false;
  EXPECT_EQ(mysqlDigest(settings, query, c.flags, &truncated), c.digest) << c.query;
  EXPECT_EQ(truncated, c.truncated) << c.query;
}

constexpr uint32_t Ins = FlagStripInsertColumns;
// The OnTruncate flags need a query longer than maxLength; each of the two is also run on a query
// where it must have no effect.
constexpr uint32_t SelTrunc = FlagStripSelectColumnsOnTruncate;
constexpr uint32_t TblTrunc = FlagCollapseSelectTablesOnTruncate;

// The core replaces digits in names, so t1 and t2 are both listed as "t?". Positions are counted
// in the digest and room in the raw input, which is longer here because of its spaces and
// literals. With a limit of 30, "table_one" starts at 29 and crosses the limit, so it is missing
// from the digest. In "insertSetAtLengthLimit" the digest has 27 bytes although the limit is 20,
// because the query itself has 37 bytes to write in.
INSTANTIATE_TEST_SUITE_P(
    Clauses, WholeTest,
    ::testing::Values(
        Case{"selectColumns", Sel, "SELECT id, name, email FROM users WHERE id = 7",
             "select <columns> from users where id=?"},
        Case{"selectShortList", Sel, "select a, b from t where x = 1", "select a, b from t where x=?"},
        Case{"selectToEnd", Sel, "select aaaa, bbbb, cccc", "select <columns>"},
        Case{"selectOneValue", Sel, "select 1", "select"},
        Case{"explainSelect", Sel, "explain select aaaa, bbbb, cccc from t", "explain select <columns> from t"},
        Case{"withFirst", Sel, "with x as (select 1) select aaaa, bbbb, cccc from x",
             "with x as (select ?) select aaaa, bbbb, cccc from x"},
        Case{"subqueryAmongColumns", Sel, "select (select aaaa, bbbb, cccc from u) from t",
             "select <columns> from t"},
        Case{"updateColumns", Upd, "update t set aaaa = 1, bbbb = 2, cccc = 3 where id = 5",
             "update t set <columns> where id=?"},
        Case{"updateToEnd", Upd, "update t set aaaa = 1, bbbb = 2, cccc = 3", "update t set <columns>"},
        Case{"updateShortList", Upd, "update t set a = 1 where id = 5", "update t set a=? where id=?"},
        Case{"insertColumns", Ins, "insert into t (a, b, c) values (1, 2, 3)", "insert into t (...)"},
        Case{"insertSet", Ins, "insert into t set a = 1, b = 2", "insert into t set <columns>"},
        Case{"replaceNoRoom", Ins, "replace into t values (1)", "replace into t values ("},
        Case{"insertSelect", Ins, "insert into t select a from u", "insert into t select a from u"},
        Case{"tablesWithEnd", Tbl, "select a from t1 join t2 on t1.x = t2.y where b = 1 order by a",
             "select a from <tables: t?, t?> where b=? order by a"},
        Case{"tablesToEnd", Tbl, "select a from orders o join customers c on o.cid = c.id",
             "select a from <tables: customers, orders>"},
        Case{"tablesLonger", Tbl, "select a from t1, t2 where b = 1", "select a from t?, t? where b=?"},
        Case{"tablesSubquery", Tbl, "select a from (select b from t2) x join t3 on x.b = t3.b",
             "select a from <tables: t?, ...>"},
        Case{"whereWithEnd", Whr, "select * from t where a = 1 and b = 2 and c = 3 order by d",
             "select * from t where <conditions> order by d"},
        Case{"whereToEnd", Whr, "select * from t where a = 1 and b = 2 and c = 3",
             "select * from t where <conditions>"},
        Case{"whereShort", Whr, "select * from t where a = 1", "select * from t where a=?"},
        Case{"allThree", Sel | Tbl | Whr,
             "select aaaa, bbbb, cccc from t1 join t2 on t1.x = t2.y where b = 1 and c = 2 and d = 3",
             "select <columns> from <tables: t?, t?> where <conditions>"},
        Case{"caseBody", Cas, "select case when a = 1 then 'x' else 'y' end as c from t",
             "select case~end as c from t"},
        Case{"caseNested", Cas,
             "select case when a = 1 then case when b then 1 end else 2 end, (case x when 1 then 2 end) from t",
             "select case~end, (case~end) from t"},
        Case{"caseUnclosed", Cas, "select case when a = 1 then 2", "select case~"},
        Case{"caseWithSelectStrip", Cas | Sel, "select case when a then b end from t", "select <columns> from t"},
        Case{"qualifiers", Qual, "select a.b from s.t where s.t.c = 1", "select b from t where c=?"},
        // Tables and further statements.
        Case{"tablesFirstStatementToEnd", Tbl, "select a from t1 join t2 on t1.x = t2.y; select b from u",
             "select a from <tables: t?, t?>"},
        Case{"tablesFirstStatementWithWhere", Tbl,
             "select a from t1 join t2 on t1.x = t2.y where c = 1; select b from u",
             "select a from <tables: t?, t?> where c=?; select b from u"},
        Case{"columnsStrippedAtSemicolonThenTables", Sel | Tbl,
             "select aaaa, bbbb, cccc from t1 join t2 on t1.x = t2.y where c = 1; select b from u",
             "select <columns> from <tables: t?, t?> where c=?; select b from u"},
        // Qualifiers with collapsed tables: the list shows the last part.
        Case{"qualifiedTables", Qual | Tbl, "select a from mydb.t1 join mydb.t2 on x = y",
             "select a from <tables: t?, t?>"},
        Case{"qualifiedQuotedTables", Qual | Tbl, "select a from `mydb`.`t1` join `db`.`t2` on x = y",
             "select a from <tables: `t?`, `t?`>"},
        // Over-long queries.
        Case{"columnsOnTruncate", SelTrunc,
             "select aaaa, bbbb, cccc from table_one where x = 1 and yyyyyyyy = 'zzzzzzzz'",
             "select <columns> from", true, 30},
        Case{"columnsOnTruncateShortQuery", SelTrunc, "select aaaa, bbbb, cccc from table_one",
             "select aaaa, bbbb, cccc from table_one"},
        Case{"tablesOnTruncate", TblTrunc,
             "select a from t1 join t2 on t1.x = t2.y join t3 on t3.z = t1.z where b = 1 and c = 2",
             "select a from <tables: t?, t?, t?> where b=?", true, 74},
        Case{"tablesNotOnColumnsTruncate", SelTrunc,
             "select a from t1 join t2 on t1.x = t2.y join t3 on t3.z = t1.z where b = 1 and c = 2",
             "select a from t? join t? on t?.x=t?.y join t? on t?.z=t?.z where b=?", true, 74},
        // INSERT ... SET ends the scan: the marker may use the margin read
        // past the length limit.
        Case{"insertSetAtLengthLimit", Ins, "insert into t set a = 1, b = 2, c = 3",
             "insert into t set <columns>", true, 20},
        // Splices that would otherwise write over input or outside the digest.
        Case{"whereInSubqueryToItsParen", Whr, "select a, (select x from t where pk < opk.pk) from u",
             "select a, (select x from t where pk<opk.pk) from u"},
        Case{"whereInSubqueryLonger", Whr, "select a, (select x from t where pk < opk.pk + 1) from u",
             "select a, (select x from t where <conditions>) from u"},
        Case{"tablesInsideColumnList", Sel | Tbl, "select trim(both x from y) as aaaaaaaaaa from t",
             "select trim(both x from <tables: t, y>"},
        Case{"whereCutBeforeTables", Tbl | Whr,
             "select a where b = 1 and c = 2 join tbl on aaaa = bbbb where d = 3;", "select a where <conditions>"},
        Case{"unclosedCaseInSubquery", Cas, "select (select case) from t", "select (select case) from t"},
        // WHERE marks move with the digest only when they lie behind the
        // stripped column list.
        Case{"whereBeforeColumnsStays", Sel | Whr,
             "explain where a = 1 and b = 2 and c = 3 select aaaa, bbbb, cccc from t",
             "explain where <conditions>"},
        Case{"whereAfterColumnsAtSemicolon", Upd | Whr,
             "update t set aaaa = 1, bbbb = 2, cccc = 3 where id = 5 and x = 1 and y = 2; select 1",
             "update t set <columns> where <conditions>; select ?"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same statements in each dialect that has their syntax: quoted names
// are backquoted in MySQL, bracketed in SQL Server and double-quoted with
// ANSI quotes on.
struct DialectCase {
  const char* name;
  uint32_t flags;       // dialect bits and clause flags
  const char* protect;  // the preserve-literals pattern; empty for none
  std::string query;
  std::string digest;
};

// Adds dialect bits and a preserve pattern to the whole-digest checks, to show that clause rules
// act alike whichever quotes a name has.
class WholeDialectTest : public ClausesTest, public ::testing::WithParamInterface<DialectCase> {};

TEST_P(WholeDialectTest, Digest) {
  const DialectCase& c = GetParam();
  // An empty optional means that the pattern was accepted. It has to be set before the call, and a
  // rejected pattern ends the test here, before a digest is compared.
  ASSERT_EQ(settings.SetPreserveLiteralRegexp(c.protect), std::nullopt);
  std::string query = c.query;
  const size_t length = query.size();
  const DigestResult r = Digest(query, c.flags, {}, settings);
  EXPECT_EQ(r.digest.data(), query.data());
  EXPECT_LE(r.digest.size(), length);
  EXPECT_EQ(std::string(r.digest), c.digest) << c.query;
}

constexpr uint32_t My = FlagDialectMySQL;
constexpr uint32_t Ms = FlagDialectMSSQL;
constexpr uint32_t Pg = FlagDialectPgSQL;
// Without FlagAnsiQuotes a double-quoted text would not be treated as a name, so the rows with
// quoted table names need both bits.
constexpr uint32_t PgAnsi = FlagDialectPgSQL | FlagAnsiQuotes;

// For "ccc" the digested list " aaaa=?, bbbb=?, ccc=? " has 23 bytes and its marker 11, so 12 are
// removed; the mark behind the first WHERE is also 12 and is dropped. With "cc" only 11 are
// removed, and the mark stays. The SELECT rows do the same sum: "explain where" puts the mark at
// 13, the list of four names removes 24 - 11 = 13 and drops it, and one letter less removes 12 and
// keeps it.
INSTANTIATE_TEST_SUITE_P(
    Clauses, WholeDialectTest,
    ::testing::Values(
        // A table name kept whole by the preserve pattern is not listed: the
        // table stays expected, so the next word (here JOIN) is listed, and
        // the name after it is not.
        DialectCase{"keptWholeMy", My | Tbl, "^cd", "select a from `cd` join `cdx` on x = 1 where y = 1",
                    "select a from <tables: join> where y=?"},
        DialectCase{"keptWholeMs", Ms | Tbl, "^cd", "select a from [cd] join [cdx] on x = 1 where y = 1",
                    "select a from <tables: join> where y=?"},
        DialectCase{"keptWholeAnsi", PgAnsi | Tbl, "^cd",
                    "select a from \"cd\" join \"cdx\" on x = 1 where y = 1",
                    "select a from <tables: join> where y=?"},
        DialectCase{"keptWholeSecondMy", My | Tbl, "^cd", "select a from `cdx` join `cd` on x = 1 where y = 1",
                    "select a from <tables: dx`, on> where y=?"},
        DialectCase{"keptWholeSecondMs", Ms | Tbl, "^cd", "select a from [cdx] join [cd] on x = 1 where y = 1",
                    "select a from <tables: dx], on> where y=?"},
        // The same rule lists an end keyword that follows such a name, so the
        // table part runs to the statement's end.
        DialectCase{"keptWholeEndKeywordListedMy", My | Tbl, "^users$", "select * from `users` where a = 1",
                    "select * from <tables: where>"},
        DialectCase{"keptWholeEndKeywordListedMs", Ms | Tbl, "^users$", "select * from [users] where a = 1",
                    "select * from <tables: where>"},
        DialectCase{"allKeptMy", My | Tbl, "*", "select a from `cd` join `cdx` on x = 1 where y = 1",
                    "select a from <tables: join> where y=?"},
        DialectCase{"allKeptMs", Ms | Tbl, "*", "select a from [cd] join [cdx] on x = 1 where y = 1",
                    "select a from <tables: join> where y=?"},
        DialectCase{"allKeptAnsi", PgAnsi | Tbl, "*", "select a from \"cd\" join \"cdx\" on x = 1 where y = 1",
                    "select a from <tables: join> where y=?"},
        DialectCase{"notMatchedMy", My | Tbl, "^zz", "select a from `cd` join `cdx` on x = 1 where y = 1",
                    "select a from <tables: `cd`, `cdx`> where y=?"},
        DialectCase{"notMatchedMs", Ms | Tbl, "^zz", "select a from [cd] join [cdx] on x = 1 where y = 1",
                    "select a from <tables: [cd], [cdx]> where y=?"},
        DialectCase{"notMatchedAnsi", PgAnsi | Tbl, "^zz",
                    "select a from \"cd\" join \"cdx\" on x = 1 where y = 1",
                    "select a from <tables: \"cd\", \"cdx\"> where y=?"},
        // A WHERE mark no further in than the bytes the column marker removes
        // is dropped: the conditions after the list stay as written. The list
        // below removes 12 bytes and the mark stands at 12; one byte less
        // leaves the mark, and the conditions are collapsed from there.
        DialectCase{"whereBeforeSetDroppedMy", My | Upd | Whr, "",
                    "update where set aaaa = 1, bbbb = 2, ccc = 3 where id = 5",
                    "update where set <columns> where id=?"},
        DialectCase{"whereBeforeSetDroppedMs", Ms | Upd | Whr, "",
                    "update where set aaaa = 1, bbbb = 2, ccc = 3 where id = 5",
                    "update where set <columns> where id=?"},
        DialectCase{"whereBeforeSetDroppedPg", Pg | Upd | Whr, "",
                    "update where set aaaa = 1, bbbb = 2, ccc = 3 where id = 5",
                    "update where set <columns> where id=?"},
        DialectCase{"whereBeforeSetLongerListMy", My | Upd | Whr, "",
                    "update where set aaaa = 1, bbbb = 2, cccc = 3 where id = 5",
                    "update where set <columns> where id=?"},
        DialectCase{"whereBeforeSetKeptMy", My | Upd | Whr, "",
                    "update where set aaaa = 1, bbbb = 2, cc = 3 where id = 5", "update where <conditions>"},
        DialectCase{"whereBeforeSetKeptMs", Ms | Upd | Whr, "",
                    "update where set aaaa = 1, bbbb = 2, cc = 3 where id = 5", "update where <conditions>"},
        DialectCase{"whereBeforeSetKeptPg", Pg | Upd | Whr, "",
                    "update where set aaaa = 1, bbbb = 2, cc = 3 where id = 5", "update where <conditions>"},
        DialectCase{"whereBeforeSetWithEndKeyword", My | Upd | Whr, "",
                    "update where set aaaa = 1, bbbb = 2, cccc = 3 where id = 5 and x = 1 order by id",
                    "update where set <columns> where id=? and x=? order by id"},
        // The SELECT column list, after EXPLAIN, follows the same rule.
        DialectCase{"whereBeforeSelectDroppedMy", My | Sel | Whr, "",
                    "explain where select aaaa, bbbb, cccc, dddd from t",
                    "explain where select <columns> from t"},
        DialectCase{"whereBeforeSelectDroppedMs", Ms | Sel | Whr, "",
                    "explain where select aaaa, bbbb, cccc, dddd from t",
                    "explain where select <columns> from t"},
        DialectCase{"whereBeforeSelectKeptPg", Pg | Sel | Whr, "",
                    "explain where select aaaa, bbbb, ccc, dddd from t",
                    "explain where <conditions>"},
        // A WHERE after the list moves with the digest and is collapsed.
        DialectCase{"whereAfterSetMy", My | Upd | Whr, "",
                    "update t set aaaa = 1, bbbb = 2, cccc = 3 where id = 5 and x = 1 and y = 2",
                    "update t set <columns> where <conditions>"},
        DialectCase{"whereAfterSetMs", Ms | Upd | Whr, "",
                    "update t set aaaa = 1, bbbb = 2, cccc = 3 where id = 5 and x = 1 and y = 2",
                    "update t set <columns> where <conditions>"},
        DialectCase{"whereAfterSetPg", Pg | Upd | Whr, "",
                    "update t set aaaa = 1, bbbb = 2, cccc = 3 where id = 5 and x = 1 and y = 2",
                    "update t set <columns> where <conditions>"},
        DialectCase{"whereAfterLongSetPg", Pg | Upd | Whr, "",
                    "update t set aaaaaaaaaaaa = 1, bbbbbbbbbbbb = 2, cccccccccccc = 3 where id = 5 and x = 1 "
                    "and y = 2",
                    "update t set <columns> where <conditions>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClausesTest, WholeRegexpGates) {
  struct Gate {
    // A pointer to member, so each row names the one expression it sets and the loop needs no
    // switch over them.
    Regexp EngineSettings::*target;
    std::string pattern, query, digest;
  };
  const std::vector<Gate> gates = {
      {&EngineSettings::SelectColumnsRegexp, "from users", "select id, name, email from users where x = 1",
       "select <columns> from users where x=?"},
      {&EngineSettings::SelectColumnsRegexp, "from users", "select id, name, email from orders where x = 1",
       "select id, name, email from orders where x=?"},
      {&EngineSettings::InsertColumnsRegexp, "into big", "insert into big (a,b) values (1,2)",
       "insert into big (...)"},
      {&EngineSettings::InsertColumnsRegexp, "into big", "insert into small (a,b) values (1,2)",
       "insert into small (a,b) values (?)"},
      {&EngineSettings::TablesRegexp, "join", "select a from t1 join t2 on t1.x = t2.y",
       "select a from <tables: t?, t?>"},
      {&EngineSettings::TablesRegexp, "join", "select a from tbl_one, tbl_two, tbl_three x",
       "select a from tbl_one, tbl_two, tbl_three x"},
      {&EngineSettings::WhereClauseRegexp, "from t where", "select * from t where a = 1 and b = 2 and c = 3",
       "select * from t where <conditions>"},
      {&EngineSettings::WhereClauseRegexp, "from t where", "select * from u where a = 1 and b = 2 and c = 3",
       "select * from u where a=? and b=? and c=?"},
  };
  for (const Gate& g : gates) {
    // Clears the expression of the row before; otherwise the gates would pile up and a later row
    // could be collapsed by the wrong one.
    settings = EngineSettings{};
    // The member access binds tighter than ".*", so this applies g.target to settings.
    setRegexp(settings.*g.target, g.pattern);
    std::string query = g.query;
    // Flags of 0 leave the expression as the only thing that can switch a clause rule on.
    EXPECT_EQ(whole::mysqlDigest(settings, query, 0), g.digest) << g.query;
  }
}

TEST_F(ClausesTest, WholeTriggerSwitchesOnColumnStripping) {
  // The flags are added when the query contains the text. The call below passes no clause flag, so
  // the stripped list can come only from the trigger.
  settings.SetDigestFlagTriggers(0x2A0, {"table_one"});
  // Written as "Table_One" while the trigger text is lower case, so the row also checks that the
  // two are matched regardless of case.
  std::string hit = "SELECT aaaa, bbbb, cccc FROM Table_One WHERE x = 1";
  EXPECT_EQ(whole::mysqlDigest(settings, hit, 0), "select <columns> from table_one where x=?");
  // Has the same shape and length as the first query, so the table name alone explains why its
  // column list stays.
  std::string miss = "SELECT aaaa, bbbb, cccc FROM Table_Two WHERE x = 1";
  EXPECT_EQ(whole::mysqlDigest(settings, miss, 0), "select aaaa, bbbb, cccc from table_two where x=?");
}

}  // namespace whole

}  // namespace
}  // namespace ov::digest
