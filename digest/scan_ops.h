#pragma once

// The cursor operations every rule of the digest core works with: reading
// the unread input, looking at and writing the digest, and testing flags.
// One set for all of the core's files, so that a bound check or a write
// guard is written once.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "digest/flags.h"
#include "digest/scan_state.h"
#include "digest/scanners.h"

namespace ov::digest {

// --- Flags ------------------------------------------------------------------
// A call carries two flag words. The dialect, ANSI quotes, keep-hex and
// multi-statement bits are read from the word as the caller passed it;
// every other bit from the word with the trigger flags ORed in. The two
// names make it visible at each test which word it reads.

// A bit of the flag word as the caller passed it.
inline bool callerFlag(const ScanState& st, uint32_t flag) { return (st.flagsArg & flag) != 0; }

// A bit of the flag word with the trigger flags ORed in.
inline bool effectiveFlag(const ScanState& st, uint32_t flag) { return (st.flags & flag) != 0; }

// --- Reading the input ----------------------------------------------------------

// The input from index `from` to the end of the working buffer.
inline std::string_view inputFrom(const ScanState& st, size_t from) {
  return from < st.bufferLength ? std::string_view(st.buf + from, st.bufferLength - from)
                                : std::string_view();
}

// The unread input from readPos to the end of the working buffer.
inline std::string_view unread(const ScanState& st) { return inputFrom(st, st.readPos); }

// The byte after readPos, when it lies before scanLimit; else 0.
inline char nextByte(const ScanState& st) {
  return st.readPos + 1 < st.scanLimit ? st.buf[st.readPos + 1] : 0;
}

// Advances readPos over the whitespace run at readPos.
inline void skipWhitespaceRun(ScanState& st) { st.readPos += skipWhitespace(unread(st)); }

// Advances readPos over the whitespace run at readPos, up to `limit`.
inline void skipWhitespaceTo(ScanState& st, size_t limit) {
  while (st.readPos < limit && isWhitespace(st.buf[st.readPos])) ++st.readPos;
}

// The second quote byte whose literals join a run of literals (MySQL
// without ANSI quotes: '"'), or 0 for none.
inline char altQuote(const ScanState& st) { return st.quoteAlt < 0 ? 0 : static_cast<char>(st.quoteAlt); }

// c opens a quoted name: '`' in MySQL, '"' with ANSI quotes, '[' in SQL Server.
inline bool opensQuotedName(const ScanState& st, char c) {
  return (c == '`' && callerFlag(st, FlagDialectMySQL)) || (c == '"' && callerFlag(st, FlagAnsiQuotes)) ||
         (c == '[' && callerFlag(st, FlagDialectMSSQL));
}

// --- The digest -----------------------------------------------------------------

// The digest written so far.
inline std::string_view digestSoFar(const ScanState& st) { return std::string_view(st.buf, st.writePos); }

// The last digest byte, or 0 when nothing is written.
inline char lastWritten(const ScanState& st) { return st.writePos > 0 ? st.buf[st.writePos - 1] : 0; }

// True when the digest ends with text.
inline bool digestEndsWith(const ScanState& st, std::string_view text) {
  return st.writePos >= text.size() &&
         std::memcmp(st.buf + st.writePos - text.size(), text.data(), text.size()) == 0;
}

// True when the digest ends with text and the byte before text is not a word
// byte. minLength is the smallest writePos the caller accepts; it is at
// least text.size() + 1, which leaves room for that byte.
inline bool digestEndsWithAfterNonWord(const ScanState& st, std::string_view text, size_t minLength) {
  return st.writePos >= minLength && digestEndsWith(st, text) &&
         !isWordByte(st.buf[st.writePos - text.size() - 1]);
}

// Writes c at writePos, but only where that does not reach unread input:
// every write lands strictly before readPos (the byte at readPos is not
// read yet) or beyond the scan once readPos has passed the buffer's end.
inline bool emit(ScanState& st, char c) {
  if (st.writePos >= st.readPos || st.writePos >= st.bufferLength) return false;
  st.buf[st.writePos++] = c;
  return true;
}

// Writes text with emit; stops at the first byte that does not fit.
inline void emitText(ScanState& st, std::string_view text) {
  for (char c : text)
    if (!emit(st, c)) return;
}

// The digest loses its trailing spaces and semicolons: a statement's end.
inline size_t trimmedDigestLength(const char* buf, size_t writePos) {
  while (writePos > 0 && (buf[writePos - 1] == ' ' || buf[writePos - 1] == ';')) --writePos;
  return writePos;
}

// A whitespace run becomes one space (none at the start of the digest).
inline void collapseWhitespace(ScanState& st) {
  const char* const buf = st.buf;
  size_t r = st.readPos;
  while (r < st.bufferLength && isWhitespace(buf[r])) ++r;
  st.readPos = r;
  if (st.writePos > 0 && lastWritten(st) != ' ') emit(st, ' ');
}

}  // namespace ov::digest
