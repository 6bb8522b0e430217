#include "digest/core.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "digest/clauses.h"
#include "digest/core_internal.h"
#include "digest/flags.h"
#include "digest/limits.h"
#include "digest/object_names.h"
#include "digest/lists.h"
#include "digest/scan_ops.h"
#include "digest/scanners.h"
#include "digest/settings.h"
#include "digest/token_classes.h"
#include "digest/verbs.h"
#include "digest/workspace.h"

namespace ov::digest {
namespace {

// Runs the resume function that the call's request named.
Step resumeAfterCall(ScanState& st, const NestedResult& r) {
  switch (st.call.resume) {
    case Resume::ParenSubquery:
      return afterParenSubquery(st, r);
    case Resume::InListSubquery:
      return afterInListSubquery(st, r);
    case Resume::StatementTruncate:
      return afterStatementTruncate(st, r);
    case Resume::StatementNext:
      return afterStatementNext(st, r);
    case Resume::None:
      break;
  }
  return Step::Continue;
}

bool canWaitCompactly(const ScanState& st) {
  return st.call.resume == Resume::StatementNext && st.clause.tablesStart < 1;
}

PendingStatement pendingFrom(const ScanState& st, size_t depth) {
  PendingStatement p;
  p.buf = st.buf;
  p.writePos = st.writePos;
  p.bufferLength = st.bufferLength;
  p.inputLimit = st.inputLimit;
  p.scanLimit = st.scanLimit;
  p.depth = depth;
  p.nested = st.nested;
  p.closedByParen = st.closedByParen;
  p.stopped = st.stopped;
  p.overLong = st.overLong;
  return p;
}

// The waiting call's resume (see afterStatementNext) and finish (see
// finishCall), given the result of its statement.
// `places` describe the stop words in the statement's digest when
// `placesKnown`, and describe the waiting call's digest after a cut.
NestedResult finishPendingStatement(const PendingStatement& p, const NestedResult& r, const EngineSettings& settings,
                                    std::string_view* verb, StopWordPlaces& places, bool placesKnown) {
  size_t writePos = p.writePos + std::min(r.digestLength, p.bufferLength - p.writePos);
  const size_t readPos = std::max(p.inputLimit, writePos);
  writePos = trimmedDigestLength(p.buf, writePos);
  NestedResult out;
  out.stopped = p.stopped;
  out.overLong = p.overLong || r.overLong;
  if (p.nested) {
    out.digestLength = writePos;
    out.consumed = readPos > 0 ? readPos - 1 : 0;
    out.closedByParen = p.closedByParen;
    return out;
  }
  const std::string_view digest(p.buf, writePos);
  if (verb != nullptr) *verb = GetVerb(digest);
  if (settings.StopWords.empty()) {
    out.digestLength = digest.size();
  } else {
    if (!placesKnown) places.text = nullptr;
    out.digestLength = stopWordCutAfter(settings.StopWords, digest, p.writePos, places);
  }
  out.consumed = p.scanLimit - 1;
  return out;
}

// The view a requested call works on: a statement placed by the separator
// brings its own; any other call works on the caller's buffer from its start.
struct CallView {
  char* buf;
  size_t length;
  size_t start;       // relative to the caller's view, for a call on it
  char* digestHome;
};

CallView requestedView(const ScanState& caller) {
  const NestedCall& call = caller.call;
  if (call.view != nullptr) return {call.view, call.viewLength, call.start, call.digestHome};
  const size_t start = std::min(call.start, caller.bufferLength);
  return {caller.buf + start, caller.bufferLength - start, start, nullptr};
}

CoreResult coreResultOf(const NestedResult& r, std::string_view verb) {
  CoreResult out;
  out.digestLength = r.digestLength;
  out.verb = verb;
  out.consumed = r.consumed;
  out.closedByParen = r.closedByParen;
  out.stopped = r.stopped;
  out.overLong = r.overLong;
  return out;
}

}  // namespace

SharedCallSetup sharedCallSetup(const EngineSettings& settings, std::string_view delimiters, ScanLevel level,
                                StatementRoom* room) {
  SharedCallSetup shared;
  shared.level = level;
  shared.room = room;
  shared.settings = &settings;
  shared.prefixFilter = settings.CollapsePrefixes.filter();
  shared.preservesLiterals = settings.PreserveAllLiterals || settings.PreserveLiteralRegexp != nullptr;
  const std::string_view delims = delimiters.empty() ? DefaultDelimiters : delimiters;
  shared.separators = GetSeparator(delims);
  shared.splits = GetSplit(delims);
  return shared;
}

namespace {

// setUpCall, inlined into the first call of a digest.
[[gnu::always_inline]] inline bool setUpCallInline(ScanState& st, char* buf, size_t length, uint32_t flags,
                                                   bool nested, const SharedCallSetup& shared, Tags* tags,
                                                   std::string* comments) {
  static_cast<CallProgress&>(st) = CallProgress{};
  st.CallStorage::clear();
  st.buf = buf;
  st.flagsArg = flags;
  st.flags = flags;
  st.nested = nested;
  st.tags = tags;
  st.comments = comments;
  st.settings = shared.settings;
  st.prefixFilter = shared.prefixFilter;
  st.tokenClasses = tokenClassesFor(flags);
  st.preservesLiterals = shared.preservesLiterals;
  st.quoteAlt = ((flags & FlagDialectMySQL) != 0 && (flags & FlagAnsiQuotes) == 0) ? '"' : -1;
  st.separators = shared.separators;
  st.splits = shared.splits;
  st.room = shared.room;

  applyLengthLimit(st, length);
  if (st.scanLimit == 0) return false;
  if (!st.settings->TriggerTexts.empty()) {
    applyTriggerTexts(st);
    if (st.scanLimit == 0) return false;
  }

  st.level = scanLevelForLength(shared.level, st.bufferLength);
  if (clauseRulesMaySwitchOn(st.flags, *st.settings)) {
    setupClauses(st);
    st.clauseSetUp = true;
  } else if (st.clauseSetUp) {
    // Every clause rule off, as a fresh tracker has them.
    st.clause = ClauseTracker{};
    st.clauseSetUp = false;
  }
  st.writePos = 0;
  st.readPos = skipWhitespace(std::string_view(st.buf, st.bufferLength));
  return true;
}

}  // namespace

bool setUpCall(ScanState& st, char* buf, size_t length, uint32_t flags, bool nested,
               const SharedCallSetup& shared, Tags* tags, std::string* comments) {
  return setUpCallInline(st, buf, length, flags, nested, shared, tags, comments);
}

namespace {

// finishCall, inlined into the first call of a digest.
[[gnu::always_inline]] inline NestedResult finishCallInline(ScanState& st, std::string_view* verb) {
  moveDigestHome(st);
  // Without a clause switch no word set a mark, and both steps would find
  // nothing to do.
  if (st.clause.tracksWords) {
    collapseTables(st);
    finishStatement(st, st.scanLimit);
  }
  st.writePos = trimmedDigestLength(st.buf, st.writePos);
  NestedResult r;
  if (st.nested) {
    r.digestLength = st.writePos;
    r.consumed = st.readPos > 0 ? st.readPos - 1 : 0;
    r.closedByParen = st.closedByParen;
    r.stopped = st.stopped;
    r.overLong = st.overLong;
    return r;
  }
  if (verb != nullptr) *verb = GetVerb(digestSoFar(st));
  if (!st.settings->StopWords.empty()) st.writePos = stopWordCut(st.settings->StopWords, digestSoFar(st));
  r.digestLength = st.writePos;
  r.consumed = st.scanLimit - 1;
  r.stopped = st.stopped;
  r.overLong = st.overLong;
  return r;
}

}  // namespace

NestedResult finishCall(ScanState& st, std::string_view* verb) { return finishCallInline(st, verb); }

NestedResult returnNow(ScanState& st, std::string_view* verb) {
  moveDigestHome(st);
  if (verb != nullptr) *verb = GetVerb(digestSoFar(st));
  NestedResult r;
  r.digestLength = st.writePos;
  r.consumed = st.scanLimit - 1;
  r.stopped = true;
  return r;
}

CoreResult digest(std::span<char> query, uint32_t flags, bool nested, std::string_view delimiters,
                  Tags& tags, std::string& comments, const EngineSettings& settings) {
  Workspace ws;
  return digest(query, flags, nested, delimiters, tags, comments, settings, ws);
}

namespace {

// The calls of a digest whose first call asked for more (a nested call, an
// early return), run from the first call's step on. A finished call hands
// its result to the frame below it through `done`. Calls that wait only for
// their next statement give up their frame to it and wait in `pending`
// instead.
[[gnu::noinline]] CoreResult runCalls(Workspace& ws, const SharedCallSetup& shared, Step firstStep) {
  std::deque<ScanState>& frames = ws.frames;
  std::vector<PendingStatement>& pending = ws.pending;
  const EngineSettings& settings = *shared.settings;
  size_t depth = 0;
  size_t framesUsed = 1;
  std::string_view verb;
  std::optional<NestedResult> done;
  // Whether ws.stopWordPlaces describe the digest `done` hands back.
  bool placesKnown = false;
  // The frame at `depth`; a deque's index costs more than a pointer kept
  // beside the depth.
  ScanState* frame = &frames[0];

  while (true) {
    Step step;
    if (firstStep != Step::Continue) {
      step = firstStep;
      firstStep = Step::Continue;
    } else if (done) {
      while (!pending.empty() && pending.back().depth == depth) {
        const PendingStatement p = pending.back();
        pending.pop_back();
        const bool outermost = depth == 0 && pending.empty();
        done = finishPendingStatement(p, *done, settings, outermost ? &verb : nullptr, ws.stopWordPlaces,
                                      placesKnown);
        placesKnown = !p.nested && !settings.StopWords.empty();
      }
      if (depth == 0) break;
      const NestedResult r = *done;
      done.reset();
      placesKnown = false;
      --depth;
      frame = &frames[depth];
      step = resumeAfterCall(*frame, r);
      if (step == Step::Continue) step = runMainLoop(*frame);
    } else {
      step = runMainLoop(*frame);
    }

    std::string_view* verbOut = depth == 0 ? &verb : nullptr;
    switch (step) {
      case Step::Continue:  // runMainLoop never ends with Continue
      case Step::Finish:
        done = finishCall(*frame, verbOut);
        placesKnown = false;
        if (!frame->nested && !settings.StopWords.empty() && !pending.empty() && pending.back().depth == depth) {
          // The statement a call waits for: its stop words are found once
          // here, so that the waiting call searches only its own part.
          ws.stopWordPlaces.text = nullptr;
          stopWordCutAfter(settings.StopWords, std::string_view(frame->buf, done->digestLength),
                           done->digestLength, ws.stopWordPlaces);
          placesKnown = true;
        }
        break;
      case Step::ReturnNow:
        done = returnNow(*frame, verbOut);
        placesKnown = false;
        break;
      case Step::Call: {
        const CallView view = requestedView(*frame);
        if (canWaitCompactly(*frame)) {
          ScanState& st = *frame;
          pending.push_back(pendingFrom(st, depth));
          const uint32_t flags = st.flags;
          Tags* const tags = st.tags;
          std::string* const comments = st.comments;
          if (!setUpCall(st, view.buf, view.length, flags, false, shared, tags, comments)) {
            done = NestedResult{};
            placesKnown = false;
          } else {
            st.digestHome = view.digestHome;
          }
          break;
        }
        if (frames.size() == depth + 1) frames.emplace_back();
        ScanState& parent = *frame;
        ScanState& child = frames[depth + 1];
        ++depth;
        framesUsed = std::max(framesUsed, depth + 1);
        frame = &child;
        if (!setUpCall(child, view.buf, view.length, parent.flags, parent.call.nested, shared, parent.tags,
                       parent.comments)) {
          done = NestedResult{};
          placesKnown = false;
        } else if (parent.call.nested && parent.writePos < view.start) {
          child.callerLead = view.start - parent.writePos;
        } else {
          child.digestHome = view.digestHome;
        }
        break;
      }
    }
  }

  ws.release(framesUsed);
  return coreResultOf(*done, verb);
}

}  // namespace

CoreResult digest(std::span<char> query, uint32_t flags, bool nested, std::string_view delimiters,
                  Tags& tags, std::string& comments, const EngineSettings& settings, Workspace& ws) {
  if (ws.frames.empty()) ws.frames.emplace_back();
  ws.pending.clear();
  ScanState& first = ws.frames[0];
  ws.statementRoom.taken = false;
  const SharedCallSetup shared = sharedCallSetup(settings, delimiters, ws.scanLevel(), &ws.statementRoom);
  if (!setUpCallInline(first, query.data(), query.size(), flags, nested, shared, &tags, &comments)) {
    ws.release(1);
    return CoreResult{};
  }
  const Step step = runMainLoop(first);
  // Most queries are one call, with no subquery and no further statement:
  // they finish here.
  if (step != Step::Finish) return runCalls(ws, shared, step);
  std::string_view verb;
  const NestedResult r = finishCallInline(first, &verb);
  ws.release(1);
  return coreResultOf(r, verb);
}

}  // namespace ov::digest
