#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ov::digest {

// A table name seen after FROM or JOIN: a view (position, length) into the
// digest being written. A subquery in table position is recorded as the
// entry "..." (isSubquery set, position and length unused). A name that a
// removed repeated group left behind the digest's end is kept as a copy
// (detached set, position into TableList::detachedNames).
struct TableName {
  int64_t pos = 0;
  int64_t len = 0;
  bool isSubquery = false;
  bool detached = false;
};

// The table names recorded in one call, and the running total of their
// lengths (the size of the table list text, without separators).
struct TableList {
  std::vector<TableName> names;
  std::string detachedNames;  // bytes of the detached table names
  int64_t total = 0;

  // A subquery in table position is shown as "...".
  static constexpr int64_t kSubqueryLength = 3;

  void addName(int64_t pos, int64_t len) {
    names.push_back(TableName{pos, len, false, false});
    total += len;
  }
  void addSubquery() {
    names.push_back(TableName{0, 0, true, false});
    total += kSubqueryLength;
  }
  // Drops the names recorded after the first `count`.
  void keepFirst(size_t count) {
    while (names.size() > count) {
      total -= names.back().isSubquery ? kSubqueryLength : names.back().len;
      names.pop_back();
    }
  }
  void clear() {
    names.clear();
    detachedNames.clear();
    total = 0;
  }
};

// Which column mark the statement's first keyword chose.
enum class ActiveColumns : uint8_t { None, Select, Update };

// Per-call state of the clause tracker: switches resolved at set-up and
// marks (write positions into the digest; -1 = not set).
struct ClauseTracker {
  // Switches: resolved at set-up, only ever switched off afterwards.
  bool stripSelect = false, selectRegexpGate = false;
  bool stripUpdate = false, updateRegexpGate = false;
  bool stripInsert = false, insertRegexpGate = false;
  bool collapseTables = false, tablesRegexpGate = false;
  bool collapseWhere = false, whereRegexpGate = false;
  bool stripCase = false;
  // False when no switch above is on and qualifiers are kept: no word can
  // then change a mark, so the per-word tracking is skipped, and so are the
  // statement's finish and the recording of quoted table names.
  bool tracksWords = false;

  // Column marks. 0 in a *ColumnsStart means "stripping abandoned".
  int64_t selectColumnsStart = -1;
  int64_t selectColumnsEnd = -1;
  int64_t selectDepth = -1;
  int64_t updateColumnsStart = -1;
  int64_t updateColumnsEnd = -1;
  int64_t setDepth = -1;
  int64_t insertMark = -1;
  ActiveColumns activeColumnsStart = ActiveColumns::None;
  bool explainSeen = false;

  // Table collection; the names themselves are kept in a TableList.
  bool selectSeen = false;
  bool expectTable = false;
  int64_t tablesStart = -1;
  int64_t tablesEnd = -1;

  // WHERE and CASE marks.
  int64_t whereStart = -1;
  int64_t whereEnd = -1;
  int64_t caseStart = -1;
  int64_t caseDepth = -1;
  int64_t caseNesting = 0;
};

}  // namespace ov::digest
