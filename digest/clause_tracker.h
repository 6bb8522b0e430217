#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov::digest {

// A table name seen after FROM or JOIN: a view (position, length) into the
// digest being written. A subquery in table position is recorded as the
// entry "..." (isSubquery set, position and length unused). A name that a
// removed repeated group left behind the digest's end is kept as a copy
// (detached set, position into ClauseTracker::detachedNames).
struct TableName {
  int64_t pos = 0;
  int64_t len = 0;
  bool isSubquery = false;
  bool detached = false;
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
  // then change a mark, so the per-word tracking is skipped.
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

  // Table collection.
  bool selectSeen = false;
  bool expectTable = false;
  int64_t tablesStart = -1;
  int64_t tablesEnd = -1;
  std::vector<TableName> tableNames;
  std::string detachedNames;  // bytes of the detached table names
  int64_t tableNamesTotal = 0;  // running total of the names' lengths

  // WHERE and CASE marks.
  int64_t whereStart = -1;
  int64_t whereEnd = -1;
  int64_t caseStart = -1;
  int64_t caseDepth = -1;
  int64_t caseNesting = 0;
};

}  // namespace ov::digest
