#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "digest/clause_tracker.h"
#include "digest/mark_index.h"
#include "digest/object_names.h"
#include "digest/scan_level.h"
#include "digest/settings.h"
#include "digest/tag.h"

namespace ov::digest {

enum class TokenClass : uint8_t;  // token_classes.h
struct StatementRoom;               // statement_room.h

// What a rule asks of the core's driver after it ran.
enum class Step : uint8_t {
  Continue,   // go on with the main loop
  Finish,     // leave the main loop and run the finish of this call
  Call,       // run the nested core call described in ScanState::call, then resume
  ReturnNow,  // return at once with the digest as written (INSERT stripping)
};

// Where to resume a call once the nested core call it asked for returns.
enum class Resume : uint8_t {
  None,
  ParenSubquery,      // "(select" in the main loop
  InListSubquery,     // "select" first in an IN list
  StatementTruncate,  // ';' while keeping only the first statement
  StatementNext,      // ';' otherwise: the next statement, digested in place
};

// A nested core call requested by a rule. The nested call works on the
// caller's buffer from `start` (relative to the caller's view) to the caller's
// bufferLength, unless `view` is set: a statement after a ';' may be digested
// elsewhere (see nextStatement in limits.cpp), on viewLength bytes from
// `view`, and its digest then belongs at digestHome.
struct NestedCall {
  size_t start = 0;
  bool nested = false;
  Resume resume = Resume::None;
  char* view = nullptr;
  size_t viewLength = 0;
  char* digestHome = nullptr;
};

// What a finished nested core call hands back to its caller.
struct NestedResult {
  size_t digestLength = 0;  // the digest lies at the start of the nested view
  size_t consumed = 0;      // relative to the nested view's start
  bool closedByParen = false;
  bool stopped = false;
  bool overLong = false;
};

// What a call's rules change as it runs, apart from its cursor: a call
// starts from these values whatever the call before it in the same frame
// left, and they are reset as one block.
struct CallProgress {
  // For a nested call: how many bytes before this call's start the caller
  // will copy its digest back (its write position lags its read position).
  size_t callerLead = 0;
  // For a statement digested away from where its digest belongs: that
  // place. The digest is moved there when the statement hands over to the
  // next one or finishes, and the call goes on there (moveDigestHome).
  char* digestHome = nullptr;

  bool inExecComment = false;
  bool closedByParen = false;
  bool stopped = false;
  int64_t parenDepth = 0;
  size_t wordStart = 0;

  NestedCall call;  // set by a rule that returns Step::Call
};

// The per-call part of a core call's state: plain values only (a vector
// here would be freed and grown again on every call, which the
// static_assert below rules out). Indices are relative to `buf`, the start
// of this call's view of the caller's buffer. The call's set-up assigns
// every value outside CallProgress and the clause tracker; it resets
// CallProgress as a block, and the tracker where a clause rule can switch
// on or where an earlier call set it up.
struct CallScalars : CallProgress {
  char* buf = nullptr;
  size_t readPos = 0;
  size_t writePos = 0;
  size_t bufferLength = 0;
  size_t scanLimit = 0;
  size_t inputLimit = 0;

  // Two flag words: tests of the dialect, ANSI quotes, keep-hex and
  // multi-statement bits read flagsArg (the word as the caller passed it);
  // every other test reads flags, which has the trigger flags ORed in.
  uint32_t flagsArg = 0;
  uint32_t flags = 0;
  // The settings the digest runs under (the caller's engine's).
  const EngineSettings* settings = nullptr;
  bool nested = false;
  StatementRoom* room = nullptr;  // where chains of statements go (shared)

  PrefixFilter prefixFilter;  // which words can start a collapse prefix (set-up)
  // The main loop's byte classes for the dialect bits of flagsArg (set-up).
  const TokenClass* tokenClasses = nullptr;
  // How many bytes the runs are measured at a time (set-up): the digest's
  // level, narrowed for a short buffer.
  ScanLevel level = ScanLevel::Scalar;
  bool preservesLiterals = false;  // a preserve-literals setting is on (set-up)
  int quoteAlt = -1;     // a quote byte, or -1 for none
  ByteList separators;
  ByteList splits;

  Tags* tags = nullptr;            // shared by the whole call tree, in text order
  std::string* comments = nullptr; // collected comment bodies (shared)

  bool overLong = false;

  ClauseTracker clause;
  // The tracker was set up for a call (and its marks may have moved since).
  bool clauseSetUp = false;
};

static_assert(std::is_trivially_copyable_v<CallScalars>,
              "per-call state must stay plain values: lists belong in CallStorage");

// The lists of a core call: emptied at every call, their capacity kept, so
// that a frame reused from digest to digest allocates nothing once warm.
struct CallStorage {
  std::vector<size_t> openMarks;
  std::vector<size_t> closeMarks;
  MarkIndex markIndex;  // ordering facts about the two mark lists (lists.cpp)
  TableList tables;     // table names after FROM and JOIN (clauses.cpp)

  void clear() {
    openMarks.clear();
    closeMarks.clear();
    markIndex.clear();
    tables.clear();
  }
};

// The state of one core call.
struct ScanState : CallScalars, CallStorage {
  // Makes this a fresh call's state, keeping the lists' capacity.
  void clear() {
    static_cast<CallScalars&>(*this) = CallScalars{};
    CallStorage::clear();
  }
};

}  // namespace ov::digest
