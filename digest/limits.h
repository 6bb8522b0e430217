#pragma once

// Length limit, trigger texts, the trim of a word that crosses the limit,
// statement separators and stop words.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "digest/scan_state.h"

namespace ov::digest {

// Margin read past MaxDigestLength so that the word crossing the limit can
// be read to its end and removed whole.
inline constexpr size_t LengthMargin = 63;

// Sets bufferLength, scanLimit, inputLimit and overLong for a call whose
// view of the buffer holds `length` bytes.
void applyLengthLimit(ScanState& st, size_t length);

// Only with trigger texts configured: normalises the working buffer (unless the
// call is nested), ORs TriggerFlags into st.flags when a trigger text occurs
// and clamps scanLimit and inputLimit to the normalised length.
void applyTriggerTexts(ScanState& st);

// After a word that ran past scanLimit: removes it and the byte before.
void trimWordOverLimit(ScanState& st);

// After a word: when it ran past scanLimit, removes it and the byte before.
inline void trimWordAtLimit(ScanState& st) {
  if (st.writePos > st.scanLimit) trimWordOverLimit(st);
}

// The ';' at readPos: ends the statement, and either drops the rest of the
// text (asking for one nested call to collect its tags) or asks for the rest
// to be digested in place as a statement of its own.
Step statementSeparator(ScanState& st);

// A statement digested away from where its digest belongs moves its digest
// there, and goes on there: when it hands over to the next statement and
// before its finish.
void moveDigestHome(ScanState& st);

// Resume functions of the two statement calls.
Step afterStatementTruncate(ScanState& st, const NestedResult& r);
Step afterStatementNext(ScanState& st, const NestedResult& r);

// The length of `digest` once cut after the first of stopWords it holds.
size_t stopWordCut(const TextList& stopWords, std::string_view digest);

// Where each stop word first occurs in a digest (npos where it does not), in
// list order, and the digest they describe.
struct StopWordPlaces {
  const char* text = nullptr;
  size_t length = 0;
  std::vector<size_t> first;
};

// stopWordCut for a digest whose bytes from `head` on begin with the text
// `places` describes (when it describes one there), leaving `places`
// describing `digest`. A statement that waits for the one after its ';'
// finishes with that statement's digest appended to its own: with the
// places in the appended part known, only its own part and the joint are
// searched, so a chain of statements costs its length, not its length
// times the number of statements.
size_t stopWordCutAfter(const TextList& stopWords, std::string_view digest, size_t head, StopWordPlaces& places);

}  // namespace ov::digest
