#include "digest/limits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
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

// A waiting statement's cut with the places in the digest appended to it
// known must be the cut over the whole digest: words in its own part, words
// across the joint, words in the tail, a tail cut short, and places that
// describe another text.
TEST_F(LimitsTest, StopWordCutAfterAgreesWithTheWholeSearch) {
  struct C {
    std::vector<std::string> words;
    std::string head;
    std::string tail;
    size_t kept;  // how much of the tail the waiting digest holds
  };
  const std::vector<C> cases = {
      {{"from"}, "select a from t; ", "select b from u", 15},
      {{"from"}, "select a; ", "select b from u", 15},
      {{"a; s"}, "select a; ", "select b", 8},           // across the joint
      {{"; select b"}, "select a; ", "select b", 8},     // ends in the tail
      {{"from"}, "select a; ", "select b from u", 10},   // cut before the tail's word
      {{"from"}, "select a; ", "select b from u", 13},   // cut inside it
      {{"u", "from"}, "select a; ", "select b from u", 15},
      {{"from", "u"}, "select a; ", "select b from u", 15},
      {{"", "b"}, "select a; ", "select b", 8},
      {{"zzz"}, "select a; ", "select b", 8},
      {{"select"}, "", "select b", 8},                   // an empty head
      {{"b"}, "select a; ", "", 0},                      // an empty tail
  };
  for (const C& c : cases) {
    const TextList words = TextList::from(c.words);
    std::string tailDigest = c.tail;
    StopWordPlaces places;
    stopWordCutAfter(words, tailDigest, tailDigest.size(), places);
    std::string whole = c.head + c.tail.substr(0, c.kept);
    // The tail's digest at the place it is appended, as the core has it.
    std::string buffer = c.head + c.tail;
    places.text = buffer.data() + c.head.size();
    const std::string_view digest(buffer.data(), whole.size());
    EXPECT_EQ(stopWordCutAfter(words, digest, c.head.size(), places), stopWordCut(words, whole))
        << c.head << "|" << c.tail.substr(0, c.kept);
    EXPECT_EQ(places.text, buffer.data());
    StopWordPlaces elsewhere;  // places of some other text: searched whole
    stopWordCutAfter(words, "select zzz", 10, elsewhere);
    EXPECT_EQ(stopWordCutAfter(words, digest, c.head.size(), elsewhere), stopWordCut(words, whole));
  }
}

// Chains of random short statements cut statement by statement, against the
// whole search at every step.
TEST_F(LimitsTest, StopWordPlacesAlongAChain) {
  std::mt19937 rng(7);
  const std::vector<std::string> pieces = {"a", "b", "ab", "; ", "ba", " ", "x"};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> wordTexts;
    for (int w = 0, n = 1 + static_cast<int>(rng() % 4); w < n; ++w) {
      std::string word;
      for (int k = 0, m = static_cast<int>(rng() % 4); k < m; ++k) word += pieces[rng() % pieces.size()];
      wordTexts.push_back(word);
    }
    const TextList words = TextList::from(wordTexts);
    // The chain's digests, innermost last, built from the inside out in one
    // buffer as the core builds them.
    std::vector<std::string> heads;
    for (int i = 0, n = 1 + static_cast<int>(rng() % 12); i < n; ++i) {
      std::string head;
      for (int k = 0, m = static_cast<int>(rng() % 5); k < m; ++k) head += pieces[rng() % pieces.size()];
      heads.push_back(head);
    }
    std::string all;
    for (const std::string& h : heads) all += h;
    StopWordPlaces places;
    size_t start = all.size();
    size_t length = 0;  // the digest handed back by the statement after `start`
    std::string reference;
    for (size_t i = heads.size(); i-- > 0;) {
      const size_t head = heads[i].size();
      start -= head;
      reference = heads[i] + reference.substr(0, length);
      const std::string_view digest(all.data() + start, head + length);
      ASSERT_EQ(digest, reference);
      const size_t cut = stopWordCutAfter(words, digest, head, places);
      ASSERT_EQ(cut, stopWordCut(words, reference)) << "round " << round << " statement " << i;
      length = cut;
    }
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
