#pragma once

// The clause tracker: strips SELECT, UPDATE and INSERT column lists, collapses
// the table part of a SELECT and WHERE conditions, removes CASE bodies and
// drops qualifiers before dotted names. It watches the words the digest core
// writes, keeps marks (write positions) in st.clause, and splices markers into
// the digest when a statement ends.
//
// Every splice checks its positions: a marker is applied only when the span it
// replaces lies inside the digest written so far and the bytes it writes stay
// before the read position (in a call that ended at its closing parenthesis,
// before that parenthesis, which the caller writes back). When the digest is
// moved or cut, marks behind the move are shifted with it; marks inside a
// removed span abandon the stripping they belong to.

#include <cstddef>
#include <cstdint>

#include "digest/flags.h"
#include "digest/scan_state.h"

namespace ov::digest {

// The flag bits that switch a clause rule on.
inline constexpr uint32_t ClauseFlags =
    FlagStripInsertColumns | FlagStripSelectColumns | FlagStripSelectColumnsOnTruncate | FlagStripUpdateColumns |
    FlagStripUpdateColumnsOnTruncate | FlagCollapseSelectTables | FlagCollapseSelectTablesOnTruncate |
    FlagCollapseWhereConditions | FlagCollapseWhereConditionsOnTruncate | FlagStripCase | FlagStripQualifiers;

// Whether a clause flag (trigger flags included) or a clause regular
// expression is set. Without one every rule stays off, as a cleared tracker
// has it, and a call needs no clause set-up.
inline bool clauseRulesMaySwitchOn(uint32_t flags, const EngineSettings& s) {
  return (flags & ClauseFlags) != 0 || s.TablesRegexp != nullptr || s.WhereClauseRegexp != nullptr ||
         s.InsertColumnsRegexp != nullptr || s.SelectColumnsRegexp != nullptr || s.UpdateColumnsRegexp != nullptr;
}

// Resolves the switches from st.flags (trigger flags included), st.overLong
// and the engine settings, and resets every mark. Run once per core call,
// after the length limit and trigger texts were applied.
void setupClauses(ScanState& st);

// Runs after each word the core wrote (st.wordStart .. st.writePos): table
// collection, WHERE, SELECT, UPDATE and INSERT marks, CASE removal and the
// qualifier drop. An INSERT ... SET ends the scan (readPos = scanLimit).
// Does nothing while st.inExecComment is set, or when no switch is on and
// qualifiers are kept; that test is inline, as it runs for every word.
Step trackClauseWord(ScanState& st);
inline Step clauseWordStep(ScanState& st) {
  if (st.inExecComment || !st.clause.tracksWords) return Step::Continue;
  return trackClauseWord(st);
}

// Runs after the core wrote '('. Returns true when INSERT column stripping
// ends the digest here ("...)" written when there is room); the core then
// returns at once.
bool insertCheck(ScanState& st);

// At the finish of a core call, before finishStatement: replaces the table
// part of a SELECT by the table list text when that is shorter.
void collapseTables(ScanState& st);

// After a repeated group was removed (the write position moved back): the
// table names recorded behind the new end keep their bytes as written.
void keepTableNamesPastDigest(ScanState& st);

// At a statement's end (the finish, with limit scanLimit, or a ';', with limit
// readPos): column, CASE and WHERE stripping, then every mark is reset.
void finishStatement(ScanState& st, size_t limit);

// For the core's quoted-name rule: the digested name at [pos, pos + len) of
// the digest is recorded as a table name when one is expected (len 0: the
// name is not listed).
void recordQuotedTableName(ScanState& st, size_t pos, size_t len);

// For the core's quoted-name rule with FlagStripQualifiers: a quoted name that
// turned out to be a qualifier (a '.' follows) is dropped from the digest. If
// it was recorded as a table name (the list grew past tableCountBefore), the
// entry is removed and the next name is expected instead, so the table list
// shows the last part of the dotted name, as the digest does.
void forgetQualifierTable(ScanState& st, size_t tableCountBefore);

}  // namespace ov::digest
