#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "digest/clause_tracker.h"
#include "digest/mark_index.h"
#include "digest/object_names.h"
#include "digest/settings.h"
#include "digest/tag.h"

namespace ov::digest {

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
// bufferLength.
struct NestedCall {
  size_t start = 0;
  bool nested = false;
  Resume resume = Resume::None;
};

// What a finished nested core call hands back to its caller.
struct NestedResult {
  size_t digestLength = 0;  // the digest lies at the start of the nested view
  size_t consumed = 0;      // relative to the nested view's start
  bool closedByParen = false;
  bool stopped = false;
  bool overLong = false;
};

// The state of one core call. Indices are relative to `buf`, the start of
// this call's view of the caller's buffer.
struct ScanState {
  char* buf = nullptr;
  size_t readPos = 0;
  size_t writePos = 0;
  size_t bufferLength = 0;
  size_t scanLimit = 0;
  size_t inputLimit = 0;

  uint32_t flagsArg = 0;  // the flags argument as passed (dialects, ansi quotes, keep-hex, multi-statements)
  uint32_t flags = 0;     // with trigger flags ORed in: every other bit is tested here
  bool nested = false;
  // For a nested call: how many bytes before this call's start the caller
  // will copy its digest back (its write position lags its read position).
  size_t callerLead = 0;

  ByteSet prefixStarts;  // first bytes of the collapse prefixes (set-up)
  int quoteAlt = -1;     // a quote byte, or -1 for none
  ByteList separators;
  ByteList splits;

  bool inExecComment = false;
  int64_t parenDepth = 0;
  std::vector<size_t> openMarks;
  std::vector<size_t> closeMarks;
  MarkIndex markIndex;  // ordering facts about the two mark lists (lists.cpp)

  Tags* tags = nullptr;            // shared by the whole call tree, in text order
  std::string* comments = nullptr; // collected comment bodies (shared)

  bool overLong = false;
  bool closedByParen = false;
  bool stopped = false;
  size_t wordStart = 0;

  ClauseTracker clause;

  NestedCall call;  // set by a rule that returns Step::Call
};

}  // namespace ov::digest
