/*
 * Dirties one ScanState in its plain values, its nested call request, its clause tracker and its
 * lists, clears it, and compares it with a fresh one, which is what lets a frame pass from one
 * call to the next. A second test drives the table list by itself and follows its running total as
 * names come and go.
 */
#include "digest/scan_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::digest {
namespace {

// A frame reused for a new call must start from a fresh call's values, yet
// keep the capacity its lists have grown to.
TEST(ScanState, ClearResetsEveryValueAndKeepsListCapacity) {
  ScanState st;
  // The buffer only gives buf a non-null value to lose; nothing here scans it.
  char buf[8] = {};
  st.buf = buf;
  st.readPos = 5;
  st.writePos = 3;
  st.scanLimit = 8;
  st.flags = 0xFFFF;
  st.flagsArg = 0x2;
  st.inExecComment = true;
  st.parenDepth = 4;
  st.overLong = st.closedByParen = st.stopped = true;
  st.clause.tablesStart = 7;
  st.clause.expectTable = true;
  st.call.resume = Resume::StatementNext;
  // A hundred entries make the vectors grow, so a clear that replaced them with new ones would
  // show up in the capacities compared below.
  for (size_t i = 0; i < 100; ++i) {
    st.openMarks.push_back(i);
    st.closeMarks.push_back(i);
    st.markIndex.balance.push_back(1);
    st.markIndex.prevNotAbove.push_back(-1);
    st.tables.addName(static_cast<int64_t>(i), 2);
  }
  st.markIndex.unordered = true;
  const std::vector<size_t> capacities = {st.openMarks.capacity(), st.closeMarks.capacity(),
                                          st.markIndex.balance.capacity(),
                                          st.markIndex.prevNotAbove.capacity(),
                                          st.tables.names.capacity()};

  st.clear();

  // Most expected values come from a default-constructed state, so they follow the member
  // initialisers.
  const ScanState fresh;
  EXPECT_EQ(st.buf, nullptr);
  EXPECT_EQ(st.readPos, fresh.readPos);
  EXPECT_EQ(st.writePos, fresh.writePos);
  EXPECT_EQ(st.scanLimit, fresh.scanLimit);
  EXPECT_EQ(st.flags, fresh.flags);
  EXPECT_EQ(st.flagsArg, fresh.flagsArg);
  EXPECT_EQ(st.inExecComment, fresh.inExecComment);
  EXPECT_EQ(st.parenDepth, fresh.parenDepth);
  EXPECT_FALSE(st.overLong || st.closedByParen || st.stopped);
  EXPECT_EQ(st.clause.tablesStart, -1);
  EXPECT_FALSE(st.clause.expectTable);
  EXPECT_EQ(st.call.resume, Resume::None);
  // Not changed above: this pins the default itself, as a reset that filled with zeros would leave
  // 0, which is a possible byte, instead of -1 for none.
  EXPECT_EQ(st.quoteAlt, -1);

  EXPECT_TRUE(st.openMarks.empty());
  EXPECT_TRUE(st.closeMarks.empty());
  EXPECT_TRUE(st.markIndex.balance.empty());
  EXPECT_TRUE(st.markIndex.prevNotAbove.empty());
  EXPECT_FALSE(st.markIndex.unordered);
  EXPECT_TRUE(st.tables.names.empty());
  EXPECT_EQ(st.tables.total, 0);
  const std::vector<size_t> after = {st.openMarks.capacity(), st.closeMarks.capacity(),
                                     st.markIndex.balance.capacity(),
                                     st.markIndex.prevNotAbove.capacity(),
                                     st.tables.names.capacity()};
  EXPECT_EQ(after, capacities);
}

// The running total of the table list follows every way a name enters or
// leaves it; a subquery counts as its marker "...".
TEST(TableList, TotalFollowsNamesAndSubqueries) {
  TableList t;
  t.addName(10, 4);
  t.addSubquery();
  t.addName(20, 6);
  EXPECT_EQ(t.names.size(), 3u);
  // Only the second argument of addName counts here; the first, 10 and 20, leaves the total alone.
  EXPECT_EQ(t.total, 4 + 3 + 6);
  EXPECT_TRUE(t.names[1].isSubquery);
  // Drops the last name, of 6, which takes the total from 13 to 7.
  t.keepFirst(2);
  EXPECT_EQ(t.names.size(), 2u);
  EXPECT_EQ(t.total, 4 + 3);
  t.keepFirst(5);  // keeping more than there are changes nothing
  EXPECT_EQ(t.names.size(), 2u);
  t.keepFirst(1);
  EXPECT_EQ(t.total, 4);
  t.clear();
  EXPECT_TRUE(t.names.empty());
  EXPECT_EQ(t.total, 0);
}

}  // namespace
}  // namespace ov::digest
