#include "digest/limits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "digest/flags.h"
#include "digest/settings.h"
#include "digest/statement_room.h"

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

// With a statement room the rest stays where it lies. The first statement
// after a ';' that dropped bytes reads a copy of the rest in the room,
// followed by one space per dropped byte: the bytes a move would give. A
// statement in the room gets its spaces appended after its own view. Each
// statement's digest goes where the move would have put it once the
// statement hands over to the next.
TEST_F(LimitsTest, SeparatorPlacesTheNextStatementInTheRoom) {
  const std::string text = "select ?  'abc';  x ? 'de' ;  y";
  std::string buf = text;
  StatementRoom room;
  ScanState first;
  first.settings = &settings;
  first.room = &room;
  first.buf = buf.data();
  first.bufferLength = first.inputLimit = first.scanLimit = buf.size();
  first.writePos = 8;  // "select ?"
  first.readPos = 15;  // at the ';'
  ASSERT_EQ(statementSeparator(first), Step::Call);
  EXPECT_EQ(std::string(first.buf, first.writePos), "select ?; ");
  const NestedCall call = first.call;
  EXPECT_EQ(call.resume, Resume::StatementNext);
  EXPECT_EQ(std::string(call.view, call.viewLength), " x ? 'de' ;  y" + std::string(7, ' '));
  EXPECT_TRUE(room.holds(call.view));
  EXPECT_TRUE(room.taken);
  EXPECT_EQ(call.digestHome, buf.data() + 10);
  EXPECT_EQ(buf.substr(10), text.substr(10)) << "the rest is not moved";

  // The statement in the room wrote "x ? ?" and stands at its ';'.
  ScanState second;
  second.settings = &settings;
  second.room = &room;
  second.buf = call.view;
  second.digestHome = call.digestHome;
  second.bufferLength = second.inputLimit = second.scanLimit = call.viewLength;
  std::memcpy(second.buf, "x ? ?", 5);
  second.writePos = 5;
  second.readPos = 10;
  ASSERT_EQ(second.buf[second.readPos], ';');
  ASSERT_EQ(statementSeparator(second), Step::Call);
  EXPECT_EQ(second.call.view, call.view + 12) << "read where it lies";
  EXPECT_EQ(std::string(second.call.view, second.call.viewLength), " y" + std::string(12, ' '));
  EXPECT_EQ(second.call.digestHome, buf.data() + 17);
  EXPECT_EQ(second.buf, buf.data() + 10) << "the statement goes on where its digest belongs";
  EXPECT_EQ(second.digestHome, nullptr);
  EXPECT_EQ(buf.substr(0, 17), "select ?; x ? ?; ");
}

// Where the room cannot serve, the rest is moved down as before: when a
// chain already works in it, and when a view in it has no room to grow.
TEST_F(LimitsTest, SeparatorMovesTheRestWhereTheRoomCannotServe) {
  for (const bool taken : {true, false}) {
    StatementRoom room;
    std::string text = "select ?  'abc';  select 2";
    char* buf = text.data();
    if (!taken) {
      // A view that ends at the room's end.
      room.bytes.assign(text.begin(), text.end());
      buf = room.bytes.data();
    }
    room.taken = true;
    ScanState st;
    st.settings = &settings;
    st.room = &room;
    st.buf = buf;
    st.bufferLength = st.inputLimit = st.scanLimit = text.size();
    st.writePos = 8;
    st.readPos = 15;
    ASSERT_EQ(statementSeparator(st), Step::Call);
    EXPECT_EQ(st.call.view, buf + 10) << taken;
    EXPECT_EQ(std::string(buf, text.size()), "select ?;  select 2       ") << taken;
  }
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
