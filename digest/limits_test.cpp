#include "digest/limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digest/flags.h"
#include "digest/settings.h"

namespace ov::digest {
namespace {

class LimitsTest : public ::testing::Test {
 protected:
  EngineSettings settings;
};

TEST_F(LimitsTest, LengthLimit) {
  struct C {
    int64_t max;
    size_t length;
    uint32_t flags;
    size_t bufferLength, scanLimit;
    bool overLong;
  };
  const std::vector<C> cases = {
      {100, 100, 0, 100, 100, false},        // exactly the limit
      {100, 101, 0, 101, 100, true},         // one byte more
      {100, 163, 0, 163, 100, true},         // the whole margin
      {100, 1000, 0, 163, 100, true},        // cut to limit + 63
      {100, 1000, FlagNoLengthLimit, 1000, 1000, false},
      {0, 5, 0, 5, 0, true},                 // nothing is scanned
      {-7, 5, 0, 5, 0, true},                // a negative limit counts as 0
      {2147483583, 10, 0, 10, 10, false},
      {INT64_MAX, 10, 0, 10, 10, false},
  };
  for (const C& c : cases) {
    settings.MaxDigestLength = c.max;
    ScanState st;
    st.settings = &settings;
    st.flags = c.flags;
    applyLengthLimit(st, c.length);
    EXPECT_EQ(st.bufferLength, c.bufferLength) << c.max << " " << c.length;
    EXPECT_EQ(st.inputLimit, c.bufferLength) << c.max << " " << c.length;
    EXPECT_EQ(st.scanLimit, c.scanLimit) << c.max << " " << c.length;
    EXPECT_EQ(st.overLong, c.overLong) << c.max << " " << c.length;
  }
}

TEST_F(LimitsTest, TriggerTextsNormaliseAndAddFlags) {
  settings.SetDigestFlagTriggers(FlagCollapseSelectTables, {"from  BIG"});
  struct C {
    std::string query;
    bool nested;
    std::string buffer;  // the working buffer afterwards
    uint32_t flags;
  };
  const std::vector<C> cases = {
      {"SELECT *\tFROM   big_t  ", false, "select * from big_t ", FlagCollapseSelectTables},
      {"SELECT * FROM small", false, "select * from small", 0},
      // Nested calls see an already normalised text: no second pass.
      {"select * from big", true, "select * from big", FlagCollapseSelectTables},
      {"select * FROM BIG", true, "select * FROM BIG", 0},
  };
  for (const C& c : cases) {
    std::string buf = c.query;
    ScanState st;
    st.settings = &settings;
    st.buf = buf.data();
    st.nested = c.nested;
    applyLengthLimit(st, buf.size());
    applyTriggerTexts(st);
    EXPECT_EQ(std::string(st.buf, st.bufferLength), c.buffer) << c.query;
    EXPECT_EQ(st.flags, c.flags) << c.query;
    EXPECT_EQ(st.scanLimit, st.bufferLength);
    EXPECT_EQ(st.inputLimit, st.bufferLength);
    EXPECT_FALSE(st.overLong);
  }
}

TEST_F(LimitsTest, WordTrim) {
  struct C {
    std::string digest;
    size_t scanLimit;
    std::string want;
  };
  const std::vector<C> cases = {
      {"select aaaa, bbbb, cccc", 20, "select aaaa, bbbb,"},
      {"select aaaa", 11, "select aaaa"},  // within the limit: kept
      {"select col?_x", 9, "select"},      // '?' and '_' belong to the word
      {"abcdef", 3, "a"},                  // never below one byte
      {"x.tbl", 2, "x"},
  };
  for (const C& c : cases) {
    std::string buf = c.digest;
    ScanState st;
    st.settings = &settings;
    st.buf = buf.data();
    st.writePos = st.readPos = st.bufferLength = buf.size();
    st.scanLimit = c.scanLimit;
    trimWordAtLimit(st);
    EXPECT_EQ(std::string(st.buf, st.writePos), c.want) << c.digest;
  }
}

TEST_F(LimitsTest, StopWordCutFollowsListOrder) {
  struct C {
    std::vector<std::string> words;
    std::string digest;
    size_t cut;
  };
  const std::vector<C> cases = {
      {{}, "select a from t", 15},
      {{"from"}, "select a from t", 13},
      {{"from", "select"}, "select aaaa from t", 6},
      {{"select", "from"}, "select aaaa from t", 6},
      {{"FROM"}, "select a from t", 15},  // exact bytes only
      {{"", "t"}, "select a from t", 6},  // an empty entry is ignored
  };
  for (const C& c : cases) {
    EXPECT_EQ(stopWordCut(TextList::from(c.words), c.digest), c.cut) << c.digest;
  }
}

// A ';' after a statement whose digest is shorter than its text: the rest
// is moved down to the digest's end, the freed bytes at the end become
// spaces, and the next statement is asked for in place.
TEST_F(LimitsTest, SeparatorMovesTheRestDown) {
  std::string buf = "select ?  'abc';  select 2";
  ScanState st;
  st.settings = &settings;
  st.buf = buf.data();
  st.bufferLength = st.inputLimit = st.scanLimit = buf.size();
  st.writePos = 8;   // "select ?"
  st.readPos = 15;   // at the ';'
  ASSERT_EQ(buf[st.readPos], ';');
  EXPECT_EQ(statementSeparator(st), Step::Call);
  EXPECT_EQ(std::string(st.buf, 10), "select ?; ");
  EXPECT_EQ(st.writePos, 10u);
  EXPECT_EQ(st.readPos, 10u);
  EXPECT_EQ(st.call.start, 10u);
  EXPECT_FALSE(st.call.nested);
  EXPECT_EQ(st.call.resume, Resume::StatementNext);
  EXPECT_EQ(buf, "select ?;  select 2       ");
  EXPECT_EQ(buf.size(), 26u);
}

TEST_F(LimitsTest, SeparatorAtTheEnd) {
  for (const std::string text : {"a;", "a; "}) {
    std::string buf = text;
    ScanState st;
    st.settings = &settings;
    st.buf = buf.data();
    st.bufferLength = st.inputLimit = st.scanLimit = buf.size();
    st.writePos = st.readPos = 1;
    EXPECT_EQ(statementSeparator(st), Step::Continue) << text;
    EXPECT_EQ(std::string(st.buf, st.writePos), "a;") << text;
    EXPECT_EQ(st.readPos, 2u) << text;
  }
}

TEST_F(LimitsTest, SeparatorKeepingTheFirstStatement) {
  struct C {
    std::string text;
    size_t writePos, scanLimit;
    size_t restDigest;
    std::string want;
    bool overLong;
  };
  const std::vector<C> cases = {
      {"select a ; select b", 9, 19, 8, "select a;...", true},
      {"select a ; x", 9, 12, 0, "select a", false},   // nothing after it
      {"select a;b", 8, 10, 1, "select a;.", true},    // ";..." cut at the limit
  };
  for (const C& c : cases) {
    std::string buf = c.text;
    ScanState st;
    st.settings = &settings;
    st.buf = buf.data();
    st.flagsArg = FlagTruncateMultiStatements;
    st.bufferLength = st.inputLimit = buf.size();
    st.scanLimit = c.scanLimit;
    st.writePos = c.writePos;
    st.readPos = buf.find(';');
    ASSERT_EQ(statementSeparator(st), Step::Call) << c.text;
    EXPECT_EQ(st.call.start, buf.find(';') + 1);
    EXPECT_EQ(st.call.resume, Resume::StatementTruncate);
    NestedResult r;
    r.digestLength = c.restDigest;
    EXPECT_EQ(afterStatementTruncate(st, r), Step::Continue);
    EXPECT_EQ(std::string(st.buf, st.writePos), c.want) << c.text;
    EXPECT_EQ(st.readPos, st.scanLimit);
    EXPECT_EQ(st.overLong, c.overLong) << c.text;
  }
  // No room left before the limit: no further statement is looked at.
  std::string buf = "select a;b";
  ScanState st;
  st.settings = &settings;
  st.buf = buf.data();
  st.flagsArg = FlagTruncateMultiStatements;
  st.bufferLength = st.inputLimit = buf.size();
  st.scanLimit = 9;
  st.writePos = st.readPos = 8;
  EXPECT_EQ(statementSeparator(st), Step::Continue);
  EXPECT_EQ(st.readPos, 9u);
}

TEST_F(LimitsTest, NextStatementIsAppended) {
  std::string buf = "select a;select b";
  ScanState st;
  st.settings = &settings;
  st.buf = buf.data();
  st.bufferLength = st.inputLimit = st.scanLimit = buf.size();
  st.writePos = 9;
  st.readPos = 9;
  NestedResult r;
  r.digestLength = 8;
  r.overLong = true;
  EXPECT_EQ(afterStatementNext(st, r), Step::Finish);
  EXPECT_EQ(st.writePos, 17u);
  EXPECT_EQ(st.readPos, 17u);
  EXPECT_TRUE(st.overLong);
}

}  // namespace
}  // namespace ov::digest
