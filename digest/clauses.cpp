#include "digest/clauses.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "digest/flags.h"
#include "digest/scan_ops.h"
#include "digest/scanners.h"
#include "digest/settings.h"
#include "digest/verbs.h"

#include <re2/re2.h>

namespace ov::digest {

namespace {

constexpr std::string_view ColumnsMarker = " <columns> ";
constexpr std::string_view ColumnsTailMarker = " <columns>";
constexpr std::string_view ConditionsMarker = " <conditions> ";
constexpr std::string_view ConditionsTailMarker = " <conditions>";
constexpr std::string_view InsertMarker = "...)";
constexpr std::string_view CaseEndMarker = "~end";

// A column list shorter than this (from after SELECT or SET to the end
// keyword) is left alone: " <columns> " would not make it shorter.
constexpr int64_t MinColumnSpan = 12;

int64_t mark(size_t pos) { return static_cast<int64_t>(pos); }

// The word the core just wrote; empty when it left nothing in the digest
// (a word cut at the scan limit may even have taken the byte before it).
std::string_view currentWord(const ScanState& st) {
  if (st.writePos <= st.wordStart) return {};
  return {st.buf + st.wordStart, st.writePos - st.wordStart};
}

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> keywords) {
  return std::find(keywords.begin(), keywords.end(), word) != keywords.end();
}

bool matchesAnywhere(const Regexp& re, std::string_view text) {
  return re != nullptr && regexpMatchesAnywhere(*re, text);
}

// The INSERT expression sees the working buffer up to the scan limit: the
// digest so far, then consumed bytes not yet overwritten, then unread input.
bool insertRegexpMatches(const ScanState& st) {
  const size_t n = std::min(st.scanLimit, st.bufferLength);
  return matchesAnywhere(st.settings->InsertColumnsRegexp, std::string_view(st.buf, n));
}

// Where markers may be written up to (exclusive): never past the read
// position. A call that ended at its closing parenthesis has read that
// parenthesis, but its caller copies the digest back and writes its own ')'
// after it: when the caller's write position does not lag this call's start,
// that ')' would land on the caller's first unread byte, so the marker must
// stay off the parenthesis too.
size_t writeRoom(const ScanState& st) {
  size_t room = std::min(st.readPos, st.bufferLength);
  if (st.closedByParen && st.callerLead == 0 && room > 0) --room;
  return room;
}

bool fitsBefore(size_t pos, size_t len, size_t bound) { return pos <= bound && len <= bound - pos; }

// --- Moving the digest and the marks with it ---------------------------------

// The digest bytes [start, end) were replaced by a shorter text; everything
// from end on moved left by shift bytes. A cut is end = SIZE_MAX: the digest
// stops after the replacement and nothing behind start survives.
struct Move {
  size_t start;
  size_t end;
  size_t shift;

  // Maps a mark through the move. Unset marks (< 0) and marks up to start
  // stay; marks behind the removed span shift; marks inside it are lost.
  bool apply(int64_t& m) const {
    if (m <= mark(start)) return true;
    if (end == std::numeric_limits<size_t>::max() || m < mark(end)) return false;
    m -= static_cast<int64_t>(shift);
    return true;
  }
};

// A start/end pair of marks: when either is lost, the stripping it belongs to
// is abandoned (start = abandoned, end unset).
void movePair(const Move& mv, int64_t& start, int64_t& end, int64_t abandoned) {
  const bool startKept = mv.apply(start);
  const bool endKept = mv.apply(end);
  if (!startKept || !endKept) {
    start = abandoned;
    end = -1;
  }
}

void moveTableNames(const Move& mv, TableList& t) {
  auto lost = [&](TableName& name) {
    if (name.isSubquery || name.detached || name.pos + name.len <= mark(mv.start)) return false;
    if (mv.end != std::numeric_limits<size_t>::max() && name.pos >= mark(mv.end)) {
      name.pos -= static_cast<int64_t>(mv.shift);
      return false;
    }
    t.total -= name.len;
    return true;
  };
  t.names.erase(std::remove_if(t.names.begin(), t.names.end(), lost), t.names.end());
}

void moveMarks(const Move& mv, ScanState& st) {
  ClauseTracker& c = st.clause;
  movePair(mv, c.selectColumnsStart, c.selectColumnsEnd, 0);
  movePair(mv, c.updateColumnsStart, c.updateColumnsEnd, 0);
  movePair(mv, c.whereStart, c.whereEnd, 0);
  movePair(mv, c.tablesStart, c.tablesEnd, 0);
  if (!mv.apply(c.caseStart)) {
    c.caseStart = -1;
    c.caseDepth = -1;
  }
  moveTableNames(mv, st.tables);
}

// Replaces the digest bytes [start, end) by text (not longer than the span)
// and moves the rest of the digest and the marks behind it left.
void spliceDigest(ScanState& st, size_t start, size_t end, std::string_view text) {
  const size_t shift = (end - start) - text.size();
  std::memcpy(st.buf + start, text.data(), text.size());
  std::memmove(st.buf + start + text.size(), st.buf + end, st.writePos - end);
  st.writePos -= shift;
  moveMarks(Move{start, end, shift}, st);
}

// Writes text at start and ends the digest after it.
void cutDigest(ScanState& st, size_t start, std::string_view text) {
  if (!text.empty()) std::memcpy(st.buf + start, text.data(), text.size());
  st.writePos = start + text.size();
  moveMarks(Move{start, std::numeric_limits<size_t>::max(), 0}, st);
}

// The span [start, end) lies inside the digest written so far.
bool insideDigest(const ScanState& st, int64_t start, int64_t end) {
  return start >= 0 && start <= end && end <= mark(st.writePos);
}

// --- The word step, in the order it runs ---------------------------------------

// The table names after FROM and JOIN, and where the table part ends.
// Returns true when the word was recorded as a table name.
bool trackTables(ScanState& st, std::string_view word) {
  ClauseTracker& c = st.clause;
  if (!(c.collapseTables || c.tablesRegexpGate) || c.tablesEnd != -1 || word.empty()) return false;
  if (!c.selectSeen) {
    if (word == "select") c.selectSeen = true;
    return false;
  }
  if (!c.expectTable && (word == "from" || word == "join")) {
    c.expectTable = true;
    if (c.tablesStart == -1) c.tablesStart = mark(st.writePos);
  } else if (c.expectTable) {
    st.tables.addName(mark(st.wordStart), mark(word.size()));
    c.expectTable = false;
    return true;
  } else if (c.tablesStart >= 1 && isOneOf(word, {"where", "limit", "group", "order", "having"})) {
    c.tablesEnd = mark(st.wordStart);
  }
  return false;
}

// Where the WHERE conditions start and end.
void trackWhere(ScanState& st, std::string_view word) {
  ClauseTracker& c = st.clause;
  if (!(c.collapseWhere || c.whereRegexpGate) || c.whereEnd != -1 || word.empty()) return;
  if (word == "where" && c.whereStart == -1) {
    c.whereStart = mark(st.writePos);
  } else if (c.whereStart > 0 &&
             isOneOf(word, {"limit", "group", "order", "having", "union", "intersect", "for",
                            "lock", "except", "into", "fetch", "window", "offset", "procedure"})) {
    c.whereEnd = mark(st.wordStart);
  }
}

void switchOffSelect(ClauseTracker& c) { c.stripSelect = c.selectRegexpGate = false; }
void switchOffUpdate(ClauseTracker& c) { c.stripUpdate = c.updateRegexpGate = false; }
void switchOffInsert(ClauseTracker& c) { c.stripInsert = c.insertRegexpGate = false; }

// The end keyword of a column list: a list shorter than MinColumnSpan is
// abandoned (start 0), otherwise its end is marked.
void endColumns(int64_t wordStart, int64_t& start, int64_t& end) {
  if (wordStart - start < MinColumnSpan) {
    start = 0;
  } else {
    end = wordStart;
  }
}

// The SELECT column list, from after SELECT to the FROM at its depth.
void trackSelectColumns(ScanState& st, std::string_view word) {
  ClauseTracker& c = st.clause;
  if (c.selectColumnsStart == 0 || c.selectColumnsEnd != -1 || !(c.stripSelect || c.selectRegexpGate))
    return;
  if (c.selectColumnsStart == -1) {
    if (word == "select") {
      c.selectColumnsStart = mark(st.writePos);
      c.selectDepth = st.parenDepth;
      c.activeColumnsStart = ActiveColumns::Select;
      switchOffInsert(c);
      switchOffUpdate(c);
    } else if (word == "explain") {
      switchOffInsert(c);
      switchOffUpdate(c);
      c.explainSeen = true;
    } else if (!c.explainSeen) {
      switchOffSelect(c);
    }
  } else if (st.parenDepth == c.selectDepth && word == "from") {
    endColumns(mark(st.wordStart), c.selectColumnsStart, c.selectColumnsEnd);
  }
}

// The UPDATE SET list, from after SET to the WHERE at its depth.
void trackUpdateColumns(ScanState& st, std::string_view word) {
  ClauseTracker& c = st.clause;
  if (c.updateColumnsStart == 0 || c.updateColumnsEnd != -1 || !(c.stripUpdate || c.updateRegexpGate))
    return;
  if (c.updateColumnsStart == -1) {
    if (word == "update") {
      c.updateColumnsStart = mark(st.writePos);
      c.activeColumnsStart = ActiveColumns::Update;
      switchOffInsert(c);
      switchOffSelect(c);
    } else {
      switchOffUpdate(c);
    }
  } else if (c.setDepth == -1 && st.parenDepth == 0 && word == "set") {
    c.updateColumnsStart = mark(st.writePos);
    c.setDepth = 0;
  } else if (st.parenDepth == c.setDepth && word == "where") {
    endColumns(mark(st.wordStart), c.updateColumnsStart, c.updateColumnsEnd);
  }
}

// INSERT or REPLACE. The first '(' is handled by insertCheck; the
// MySQL form INSERT ... SET ends the scan here.
void trackInsert(ScanState& st, std::string_view word) {
  ClauseTracker& c = st.clause;
  if (!(c.stripInsert || c.insertRegexpGate)) return;
  if (c.insertMark == -1) {
    if (word == "insert" || word == "replace") {
      c.insertMark = mark(st.writePos);
      switchOffSelect(c);
      switchOffUpdate(c);
    } else {
      switchOffInsert(c);
    }
    return;
  }
  if (word != "set") return;
  if (!c.stripInsert && !insertRegexpMatches(st)) {
    switchOffInsert(c);
    return;
  }
  // The scan ends here, so the marker may cover the SET list still unread;
  // it never reaches past the input the scan could read.
  if (fitsBefore(st.writePos, ColumnsTailMarker.size(), std::min(st.inputLimit, st.bufferLength))) {
    std::memcpy(st.buf + st.writePos, ColumnsTailMarker.data(), ColumnsTailMarker.size());
    st.writePos += ColumnsTailMarker.size();
  }
  st.readPos = std::max(st.readPos, st.scanLimit);
}

// The outermost CASE ... END becomes "case~end".
void trackCase(ScanState& st, std::string_view word) {
  ClauseTracker& c = st.clause;
  if (!c.stripCase || word.empty()) return;
  if (word == "case") {
    ++c.caseNesting;
    if (c.caseStart == -1) {
      c.caseStart = mark(st.writePos);
      c.caseDepth = st.parenDepth;
    }
    return;
  }
  if (c.caseNesting < 1 || word != "end") return;
  --c.caseNesting;
  if (c.caseNesting != 0 || st.parenDepth != c.caseDepth) return;
  const int64_t start = c.caseStart;
  if (start >= 0 && start <= mark(st.wordStart) &&
      fitsBefore(static_cast<size_t>(start), CaseEndMarker.size(), writeRoom(st))) {
    std::memcpy(st.buf + start, CaseEndMarker.data(), CaseEndMarker.size());
    st.writePos = static_cast<size_t>(start) + CaseEndMarker.size();
  }
  c.caseStart = -1;
  c.caseDepth = -1;
}

// A word followed (after optional whitespace) by '.' is a qualifier
// and is dropped together with the '.'. A qualifier just recorded as a table
// name gives its place to the name after the dot.
void dropQualifier(ScanState& st, bool recordedTable) {
  if (!effectiveFlag(st, FlagStripQualifiers) || st.writePos <= st.wordStart) return;
  size_t p = st.readPos;
  while (p < st.scanLimit && isWhitespace(st.buf[p])) ++p;
  if (p >= st.scanLimit || st.buf[p] != '.') return;
  st.writePos = st.wordStart;
  st.readPos = p + 1;
  if (recordedTable) forgetQualifierTable(st, st.tables.names.size() - 1);
}

// --- finishStatement steps ------------------------------------------------------

bool columnsStripApplies(bool strip, bool gate, const Regexp& re,
                         const ScanState& st) {
  return strip || (gate && matchesAnywhere(re, digestSoFar(st)));
}

// A column list with its end keyword: [start, end) becomes " <columns> ".
// A WHERE mark placed no further in than the number of bytes removed (a WHERE
// written before the list, near the statement's start) is dropped, and the
// statement's conditions stay as written. A mark behind the list always lies
// further in and moves with the digest.
void replaceColumns(ScanState& st, int64_t start, int64_t end) {
  if (!insideDigest(st, start, end) || end - start < mark(ColumnsMarker.size())) return;
  ClauseTracker& c = st.clause;
  const int64_t removed = end - start - mark(ColumnsMarker.size());
  if (c.whereStart > 0 && removed >= c.whereStart) {
    c.whereStart = 0;
    c.whereEnd = -1;
  }
  spliceDigest(st, static_cast<size_t>(start), static_cast<size_t>(end), ColumnsMarker);
}

// A column list that runs to the statement end: cut there, with " <columns>"
// when the list is long enough to hold it.
void cutColumns(ScanState& st, int64_t start, size_t limit) {
  ClauseTracker& c = st.clause;
  if (start < 0 || start > mark(st.writePos)) return;
  const size_t o = static_cast<size_t>(start);
  if (mark(limit) - start < mark(ColumnsTailMarker.size())) {
    cutDigest(st, o, {});
  } else if (fitsBefore(o, ColumnsTailMarker.size(), writeRoom(st))) {
    cutDigest(st, o, ColumnsTailMarker);
  } else {
    return;
  }
  c.whereStart = 0;
  c.whereEnd = -1;
}

void stripColumns(ScanState& st, size_t limit) {
  ClauseTracker& c = st.clause;
  const EngineSettings& s = *st.settings;
  if (c.selectColumnsStart > 0 && c.selectColumnsStart < c.selectColumnsEnd) {
    if (c.selectRegexpGate && !matchesAnywhere(s.SelectColumnsRegexp, digestSoFar(st))) return;
    replaceColumns(st, c.selectColumnsStart, c.selectColumnsEnd);
  } else if (c.updateColumnsStart > 0 && c.updateColumnsStart < c.updateColumnsEnd) {
    if (c.updateRegexpGate && !matchesAnywhere(s.UpdateColumnsRegexp, digestSoFar(st))) return;
    replaceColumns(st, c.updateColumnsStart, c.updateColumnsEnd);
  } else if (c.activeColumnsStart == ActiveColumns::Select && c.selectColumnsStart > 0 &&
             !st.closedByParen) {
    if (columnsStripApplies(c.stripSelect, c.selectRegexpGate, s.SelectColumnsRegexp, st))
      cutColumns(st, c.selectColumnsStart, limit);
  } else if (c.activeColumnsStart == ActiveColumns::Update && c.updateColumnsStart > 0 &&
             !st.closedByParen) {
    if (columnsStripApplies(c.stripUpdate, c.updateRegexpGate, s.UpdateColumnsRegexp, st))
      cutColumns(st, c.updateColumnsStart, limit);
  }
}

// An unclosed CASE: the digest ends with "case~".
void stripOpenCase(ScanState& st, size_t limit) {
  const int64_t start = st.clause.caseStart;
  if (start <= 0 || mark(limit) - 1 < start || start > mark(st.writePos)) return;
  if (!fitsBefore(static_cast<size_t>(start), 1, writeRoom(st))) return;
  cutDigest(st, static_cast<size_t>(start), "~");
}

void collapseWhereConditions(ScanState& st) {
  ClauseTracker& c = st.clause;
  if (c.whereStart < 1) return;
  if (c.whereRegexpGate && !matchesAnywhere(st.settings->WhereClauseRegexp, digestSoFar(st))) return;
  const int64_t o = c.whereStart;
  if (o > mark(st.writePos)) return;
  if (c.whereEnd > o) {
    if (c.whereEnd - o > mark(ConditionsMarker.size()) && insideDigest(st, o, c.whereEnd))
      spliceDigest(st, static_cast<size_t>(o), static_cast<size_t>(c.whereEnd), ConditionsMarker);
    return;
  }
  // No end keyword: the conditions run to the read position.
  if (mark(st.readPos) - o >= mark(ConditionsTailMarker.size()) &&
      fitsBefore(static_cast<size_t>(o), ConditionsTailMarker.size(), writeRoom(st)))
    cutDigest(st, static_cast<size_t>(o), ConditionsTailMarker);
}

void resetMarks(ClauseTracker& c) {
  c.selectColumnsStart = c.selectColumnsEnd = -1;
  c.updateColumnsStart = c.updateColumnsEnd = -1;
  c.insertMark = -1;
  c.whereStart = c.whereEnd = -1;
  c.caseStart = c.caseDepth = -1;
  c.caseNesting = 0;
}

// Table names whose view does not lie inside the digest (a recorded name
// that was dropped again and not written over) are left out of the list.
void dropNamesOutsideDigest(ScanState& st) {
  TableList& t = st.tables;
  auto outside = [&](const TableName& name) {
    if (name.isSubquery || name.detached) return false;
    if (insideDigest(st, name.pos, name.pos + name.len) && name.len >= 0) return false;
    t.total -= name.len;
    return true;
  };
  t.names.erase(std::remove_if(t.names.begin(), t.names.end(), outside), t.names.end());
}

}  // namespace

void setupClauses(ScanState& st) {
  const uint32_t f = st.flags;
  const bool over = st.overLong;
  const EngineSettings& s = *st.settings;

  st.clause = ClauseTracker{};
  st.tables.clear();

  ClauseTracker& c = st.clause;
  // With no clause flag and no clause regular expression, every rule stays
  // off, as the fresh tracker has it.
  constexpr uint32_t kClauseFlags =
      FlagStripInsertColumns | FlagStripSelectColumns | FlagStripSelectColumnsOnTruncate |
      FlagStripUpdateColumns | FlagStripUpdateColumnsOnTruncate | FlagCollapseSelectTables |
      FlagCollapseSelectTablesOnTruncate | FlagCollapseWhereConditions |
      FlagCollapseWhereConditionsOnTruncate | FlagStripCase | FlagStripQualifiers;
  if ((f & kClauseFlags) == 0 && s.TablesRegexp == nullptr && s.WhereClauseRegexp == nullptr &&
      s.InsertColumnsRegexp == nullptr && s.SelectColumnsRegexp == nullptr && s.UpdateColumnsRegexp == nullptr) {
    return;
  }
  c.stripInsert = (f & FlagStripInsertColumns) != 0;
  c.stripSelect = (f & FlagStripSelectColumns) != 0 || (over && (f & FlagStripSelectColumnsOnTruncate) != 0);
  c.stripUpdate = (f & FlagStripUpdateColumns) != 0 || (over && (f & FlagStripUpdateColumnsOnTruncate) != 0);
  c.collapseTables =
      (f & FlagCollapseSelectTables) != 0 || (over && (f & FlagCollapseSelectTablesOnTruncate) != 0);
  c.collapseWhere = (f & FlagCollapseWhereConditions) != 0 ||
                    (over && (f & FlagCollapseWhereConditionsOnTruncate) != 0);
  c.tablesRegexpGate = !c.collapseTables && s.TablesRegexp != nullptr;
  c.whereRegexpGate = !c.collapseWhere && s.WhereClauseRegexp != nullptr;
  c.insertRegexpGate = (f & FlagStripInsertColumns) == 0 && s.InsertColumnsRegexp != nullptr;
  c.selectRegexpGate = !c.stripSelect && s.SelectColumnsRegexp != nullptr;
  c.updateRegexpGate = !c.stripUpdate && s.UpdateColumnsRegexp != nullptr;
  const bool anyOther = c.stripInsert || c.stripSelect || c.stripUpdate || c.collapseTables ||
                        c.collapseWhere || c.tablesRegexpGate || c.whereRegexpGate ||
                        c.insertRegexpGate || c.selectRegexpGate || c.updateRegexpGate;
  c.stripCase = (f & FlagStripCase) != 0 && !anyOther;
  c.tracksWords = anyOther || c.stripCase || (f & FlagStripQualifiers) != 0;
}

Step trackClauseWord(ScanState& st) {
  const std::string_view word = currentWord(st);
  const bool recorded = trackTables(st, word);
  trackWhere(st, word);
  trackSelectColumns(st, word);
  trackUpdateColumns(st, word);
  trackInsert(st, word);
  trackCase(st, word);
  dropQualifier(st, recorded);
  return Step::Continue;
}

bool insertCheck(ScanState& st) {
  const ClauseTracker& c = st.clause;
  if (c.insertMark < 0) return false;
  if (!c.stripInsert && !(c.insertRegexpGate && insertRegexpMatches(st))) return false;
  if (fitsBefore(st.writePos, InsertMarker.size(), std::min(st.scanLimit, st.bufferLength))) {
    std::memcpy(st.buf + st.writePos, InsertMarker.data(), InsertMarker.size());
    st.writePos += InsertMarker.size();
  }
  return true;
}

void keepTableNamesPastDigest(ScanState& st) {
  TableList& t = st.tables;
  for (TableName& name : t.names) {
    if (name.isSubquery || name.detached || name.pos + name.len <= mark(st.writePos)) continue;
    if (name.pos < 0 || name.len < 0 || name.pos + name.len > mark(std::min(st.readPos, st.bufferLength)))
      continue;  // not a name that was written: dropped at the finish
    const size_t at = t.detachedNames.size();
    t.detachedNames.append(st.buf + name.pos, static_cast<size_t>(name.len));
    name.pos = mark(at);
    name.detached = true;
  }
}

void collapseTables(ScanState& st) {
  ClauseTracker& c = st.clause;
  if (c.tablesStart < 1 || c.tablesStart > mark(st.writePos)) return;
  if (c.tablesRegexpGate && !matchesAnywhere(st.settings->TablesRegexp, digestSoFar(st))) return;
  dropNamesOutsideDigest(st);
  TableList& t = st.tables;
  const size_t hint = t.total > 0 ? static_cast<size_t>(t.total) : 0;
  // Names left behind by a removed repeated group are read from their
  // copies, placed after the digest in one text (rare: only then a copy).
  std::string withDetached;
  std::string_view names = digestSoFar(st);
  if (!t.detachedNames.empty()) {
    withDetached.reserve(names.size() + t.detachedNames.size());
    withDetached.append(names).append(t.detachedNames);
    for (TableName& name : t.names) {
      if (!name.detached) continue;
      name.pos += mark(names.size());
      name.detached = false;
    }
    t.detachedNames.clear();
    names = withDetached;
  }
  const std::string text = buildTablesText(names, t.names, hint);
  const size_t start = static_cast<size_t>(c.tablesStart);
  if (c.tablesEnd > c.tablesStart) {
    if (c.tablesEnd > mark(st.writePos)) return;
    const size_t end = static_cast<size_t>(c.tablesEnd);
    if (text.size() < end - start) spliceDigest(st, start, end, text);
    return;
  }
  // No end keyword: the table list replaces the rest of the statement.
  const size_t room = std::min(st.readPos, st.bufferLength);
  if (room > start && text.size() < room - start) cutDigest(st, start, text);
}

void finishStatement(ScanState& st, size_t limit) {
  stripColumns(st, limit);
  stripOpenCase(st, limit);
  collapseWhereConditions(st);
  resetMarks(st.clause);
}

void recordQuotedTableName(ScanState& st, size_t pos, size_t len) {
  ClauseTracker& c = st.clause;
  if (len == 0 || !(c.collapseTables || c.tablesRegexpGate) || !c.expectTable || st.inExecComment ||
      c.tablesEnd >= 0) {
    return;
  }
  st.tables.addName(mark(pos), mark(len));
  c.expectTable = false;
}

void forgetQualifierTable(ScanState& st, size_t tableCountBefore) {
  ClauseTracker& c = st.clause;
  if (st.tables.names.size() <= tableCountBefore) return;
  st.tables.keepFirst(tableCountBefore);
  c.expectTable = true;
}

}  // namespace ov::digest
