#pragma once

// The parts of the digest core: call set-up, the main loop and its rules,
// the word steps and the finish of a call.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "digest/scan_state.h"

namespace ov::digest {

// What every core call of one digest shares, worked out once per digest
// from the engine settings and the delimiters.
struct SharedCallSetup {
  const EngineSettings* settings = nullptr;
  PrefixFilter prefixFilter;
  bool preservesLiterals = false;
  ByteList separators;
  ByteList splits;
  ScanLevel level = ScanLevel::Scalar;
  StatementRoom* room = nullptr;
};

SharedCallSetup sharedCallSetup(const EngineSettings& settings, std::string_view delimiters, ScanLevel level,
                                StatementRoom* room);

// Clears st for a new call over buf[0, length), keeping the capacity of
// its lists, and runs the call's set-up. Returns false when the call has
// nothing to scan (it then returns an empty digest at once).
bool setUpCall(ScanState& st, char* buf, size_t length, uint32_t flags, bool nested,
               const SharedCallSetup& shared, Tags* tags, std::string* comments);

// Runs the main loop from where it stands until it ends (Finish), a rule
// asks for a nested call (Call) or returns at once (ReturnNow).
Step runMainLoop(ScanState& st);

// The finish of a call that ended its scan. verb, when given, receives the
// verb of a call that is not nested.
NestedResult finishCall(ScanState& st, std::string_view* verb);

// The result of a call that returns at once with the digest as written.
NestedResult returnNow(ScanState& st, std::string_view* verb);

}  // namespace ov::digest
