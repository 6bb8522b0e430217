#include "digest/limits.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "digest/clauses.h"
#include "digest/flags.h"
#include "digest/scan_ops.h"
#include "digest/scanners.h"
#include "digest/settings.h"
#include "digest/statement_room.h"

namespace ov::digest {

void applyLengthLimit(ScanState& st, size_t length) {
  const int64_t maxLength = std::max<int64_t>(st.settings->MaxDigestLength, 0);
  const uint64_t limit = static_cast<uint64_t>(maxLength);
  if (effectiveFlag(st, FlagNoLengthLimit) || limit >= length) {
    st.bufferLength = st.inputLimit = st.scanLimit = length;
  } else {
    // limit < length here, so limit + margin cannot overflow.
    st.bufferLength = st.inputLimit = std::min<size_t>(length, static_cast<size_t>(limit) + LengthMargin);
    st.scanLimit = static_cast<size_t>(limit);
  }
  st.overLong = st.scanLimit < st.bufferLength;
}

void applyTriggerTexts(ScanState& st) {
  const EngineSettings& settings = *st.settings;
  if (!st.nested) {
    st.bufferLength = normalizeTriggerText(std::span<char>(st.buf, st.bufferLength)).size();
  }
  const std::string_view text(st.buf, st.bufferLength);
  for (const std::string_view trigger : settings.TriggerTexts) {
    if (text.find(trigger) != std::string_view::npos) {
      st.flags |= settings.TriggerFlags;
      break;
    }
  }
  st.scanLimit = std::min(st.scanLimit, st.bufferLength);
  st.inputLimit = std::min(st.inputLimit, st.bufferLength);
}

void trimWordOverLimit(ScanState& st) {
  while (st.writePos > 1) {
    const char c = st.buf[--st.writePos];
    if (!(isLower(c) || c == '_' || c == '?')) break;
  }
}

namespace {

// The view length the statement call starting at `start` will read: its
// own length limit cuts it like any call's, and nothing after that cut is
// ever looked at by it or by the calls it makes.
size_t visibleLength(const ScanState& st, size_t start) {
  const size_t length = st.bufferLength - start;
  if (effectiveFlag(st, FlagNoLengthLimit)) return length;
  const int64_t maxLength = std::max<int64_t>(st.settings->MaxDigestLength, 0);
  if (static_cast<uint64_t>(maxLength) >= length) return length;
  return std::min<size_t>(length, static_cast<size_t>(maxLength) + LengthMargin);
}

// Moves the unread rest of the buffer down to writePos and fills the bytes
// it leaves at the end of the buffer with spaces. Only the part of the
// result that the next statement's call can see is produced, which bounds
// the cost of a move by the length limit where the room cannot serve.
void moveRestDown(ScanState& st) {
  const size_t gap = st.readPos - st.writePos;
  const size_t visibleEnd = st.writePos + visibleLength(st, st.writePos);
  const size_t contentEnd = std::min(visibleEnd, st.bufferLength - gap);
  if (contentEnd > st.writePos) std::memmove(st.buf + st.writePos, st.buf + st.readPos, contentEnd - st.writePos);
  if (visibleEnd > contentEnd) std::memset(st.buf + contentEnd, ' ', visibleEnd - contentEnd);
  st.readPos = st.writePos;
}

// The next statement is digested as a text of its own: the rest of this
// call's view from readPos, then one space for each byte this call read but
// did not write (readPos - writePos). That is the rest moved down to
// writePos over the dropped bytes, with the spaces the move leaves at the
// end of the buffer, and its length (which the statement's length limit
// counts) is bufferLength - writePos. The statement's digest belongs at
// writePos.
//
// Moving the rest down at every ';' would cost the rest's length for each
// statement, so a text of many short statements would cost their number
// times its length. Instead the first statement that needs the move gets a
// copy of the rest in the workspace's statement room, where a view may grow
// past its end: every later statement of the chain reads its rest where it
// lies and gets its spaces appended after it. Each statement's digest is
// moved to its place once (moveDigestHome), so the chain costs its length.
NestedCall nextStatement(ScanState& st) {
  const size_t gap = st.readPos - st.writePos;
  NestedCall call{st.readPos, false, Resume::StatementNext};
  call.viewLength = st.bufferLength - st.writePos;
  call.digestHome = (st.digestHome != nullptr ? st.digestHome : st.buf) + st.writePos;
  StatementRoom* const room = st.room;
  if (gap == 0) {
    call.view = st.buf + st.writePos;
  } else if (room != nullptr && room->enabled && room->holds(st.buf) &&
             room->reaches(st.buf + st.bufferLength + gap)) {
    // Nothing after this call's view is read again: every call waiting
    // for this one ends once it returns, and no other view reaches past it.
    std::memset(st.buf + st.bufferLength, ' ', gap);
    call.view = st.buf + st.readPos;
  } else if (room != nullptr && room->enabled && !room->taken) {
    call.view = room->take(st.buf + st.readPos, st.bufferLength - st.readPos, gap);
  } else {
    moveRestDown(st);
    call.view = st.buf + st.writePos;
  }
  call.start = st.readPos;
  return call;
}

Step truncateAtSeparator(ScanState& st) {
  if (lastWritten(st) == ' ') --st.writePos;
  if (st.scanLimit >= 1 && st.writePos < st.scanLimit - 1) {
    st.call = NestedCall{st.readPos + 1, false, Resume::StatementTruncate};
    return Step::Call;
  }
  st.readPos = st.scanLimit;
  return Step::Continue;
}

}  // namespace

Step statementSeparator(ScanState& st) {
  if (callerFlag(st, FlagTruncateMultiStatements) && !st.nested) return truncateAtSeparator(st);

  if (st.clause.tracksWords) finishStatement(st, st.readPos);
  ++st.readPos;
  emit(st, ';');
  if (st.readPos >= st.bufferLength) return Step::Continue;
  if (isWhitespace(st.buf[st.readPos])) {
    if (st.readPos + 1 >= st.bufferLength) return Step::Continue;
    ++st.readPos;
    emit(st, ' ');
  }
  st.call = nextStatement(st);
  moveDigestHome(st);
  return Step::Call;
}

void moveDigestHome(ScanState& st) {
  char* const home = st.digestHome;
  if (home == nullptr) return;
  st.digestHome = nullptr;
  if (home == st.buf) return;
  if (st.writePos > 0) std::memmove(home, st.buf, st.writePos);
  st.buf = home;
}

Step afterStatementTruncate(ScanState& st, const NestedResult& r) {
  st.readPos = st.scanLimit;
  if (r.digestLength > 0) {
    constexpr std::string_view kMark = ";...";
    const size_t room = st.scanLimit > st.writePos ? st.scanLimit - st.writePos : 0;
    const size_t n = std::min(kMark.size(), room);
    std::memcpy(st.buf + st.writePos, kMark.data(), n);
    st.writePos += n;
    st.overLong = true;
  }
  return Step::Continue;
}

Step afterStatementNext(ScanState& st, const NestedResult& r) {
  st.overLong = st.overLong || r.overLong;
  st.writePos += std::min(r.digestLength, st.bufferLength - st.writePos);
  st.readPos = std::max(st.inputLimit, st.writePos);
  return Step::Finish;
}

size_t stopWordCut(const TextList& stopWords, std::string_view digest) {
  size_t cut = digest.size();
  for (const std::string_view word : stopWords) {
    if (word.empty()) continue;
    const size_t k = digest.find(word);
    if (k != std::string_view::npos && k < cut) cut = k + word.size();
  }
  return cut;
}

size_t stopWordCutAfter(const TextList& stopWords, std::string_view digest, size_t head, StopWordPlaces& places) {
  const bool tailKnown = head <= digest.size() && places.text == digest.data() + head &&
                         digest.size() - head <= places.length && places.first.size() == stopWords.size();
  // Without known places in a tail, the whole digest is searched.
  if (!tailKnown) {
    head = digest.size();
    places.first.resize(stopWords.size());
  }
  size_t cut = digest.size();
  size_t i = 0;
  for (const std::string_view word : stopWords) {
    size_t k = std::string_view::npos;
    if (!word.empty()) {
      // An occurrence that starts before the tail ends within word.size() - 1
      // bytes of it; any other lies in the tail, where the first one is known.
      const size_t reach = std::min(digest.size(), head + word.size() - 1);
      k = digest.substr(0, reach).find(word);
      const size_t inTail = places.first[i];
      const size_t tailLength = digest.size() - head;
      if (k == std::string_view::npos && tailKnown && inTail <= tailLength && word.size() <= tailLength - inTail) {
        k = head + inTail;
      }
      if (k != std::string_view::npos && k < cut) cut = k + word.size();
    }
    places.first[i++] = k;
  }
  places.text = digest.data();
  places.length = digest.size();
  return cut;
}

}  // namespace ov::digest
