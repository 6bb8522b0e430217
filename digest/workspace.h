#pragma once

// Storage the digest core reuses from one digest to the next: the frames of
// its nested calls and the statements waiting for their successors. A caller
// that digests many queries keeps one Workspace so that the steady state
// allocates nothing; a Workspace holds no results between digests.

#include <cstddef>
#include <deque>
#include <vector>

#include "digest/limits.h"
#include "digest/scan_level.h"
#include "digest/scan_state.h"
#include "digest/statement_room.h"

namespace ov::digest {

// A call waiting only for the statement that follows its ';'. Its finish
// after that statement is the plain part of a call's finish: with no table
// list to collapse and the statement's marks already reset at the ';', it
// only appends the statement's digest, trims and cuts at the stop words.
// Keeping these few values instead of a whole frame lets a chain of
// thousands of statements run in one reused frame.
struct PendingStatement {
  char* buf = nullptr;
  size_t writePos = 0;
  size_t bufferLength = 0;
  size_t inputLimit = 0;
  size_t scanLimit = 0;
  size_t depth = 0;  // the frame slot the statement's call runs in
  bool nested = false;
  bool closedByParen = false;
  bool stopped = false;
  bool overLong = false;
};

struct Workspace {
  // frames[0] is the outermost call; frames[d + 1] is the nested call that
  // frames[d] waits for. A deque keeps frames in place as it grows, so deep
  // input never moves the frames below.
  std::deque<ScanState> frames;
  std::vector<PendingStatement> pending;
  StatementRoom statementRoom;
  // The stop words' places in the digest a statement of a chain handed back.
  StopWordPlaces stopWordPlaces;

  // Frames kept after a digest; deeper input gives its extra frames back so
  // that one hostile query does not pin its memory for the rest of a run.
  // How many bytes the digest's runs are measured at a time: the widest
  // level the processor runs, unless a test asks for a narrower one. Every
  // level gives the same digest.
  ScanLevel scanLevel() const { return level_; }
  void useScanLevel(ScanLevel level) { level_ = usableScanLevel(level); }

  static constexpr size_t kKeptFrames = 16;
  // Statements kept waiting after a digest: one per byte of a text at the
  // largest length limit (65,000 bytes and the read margin), about 3.5 MB.
  // Records of many short statements then reuse the list instead of asking
  // the system for fresh pages each time, which costs more than digesting
  // them; only a text without a length limit can grow it further, and gives
  // the rest back.
  static constexpr size_t kKeptPending = size_t{1} << 16;

  // framesUsed: how many frames the digest just done used. Only a digest
  // that used more than are kept can have grown the list past them.
  void release(size_t framesUsed) {
    if (framesUsed > kKeptFrames && frames.size() > kKeptFrames) {
      frames.resize(kKeptFrames);
      frames.shrink_to_fit();
    }
    pending.clear();
    if (pending.capacity() > kKeptPending) pending.shrink_to_fit();
    statementRoom.release();
    stopWordPlaces.text = nullptr;
  }

 private:
  ScanLevel level_ = bestScanLevel();
};

}  // namespace ov::digest
