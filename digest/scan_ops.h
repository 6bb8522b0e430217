#pragma once

// Small cursor operations on a ScanState shared by the core's rules.

#include <cstddef>
#include <string_view>

#include "digest/scan_state.h"
#include "digest/scanners.h"

namespace ov::digest {

// The unread input from readPos to the end of the working buffer.
inline std::string_view unread(const ScanState& st) {
  return st.readPos < st.bufferLength
             ? std::string_view(st.buf + st.readPos, st.bufferLength - st.readPos)
             : std::string_view();
}

// The input from index `from` to the end of the working buffer.
inline std::string_view inputFrom(const ScanState& st, size_t from) {
  return from < st.bufferLength ? std::string_view(st.buf + from, st.bufferLength - from)
                                : std::string_view();
}

// The digest written so far.
inline std::string_view written(const ScanState& st) { return std::string_view(st.buf, st.writePos); }

// The last digest byte, or 0 when nothing is written.
inline char lastWritten(const ScanState& st) { return st.writePos > 0 ? st.buf[st.writePos - 1] : 0; }

// True when the digest ends with text.
inline bool digestEndsWith(const ScanState& st, std::string_view text) {
  return st.writePos >= text.size() &&
         std::string_view(st.buf + st.writePos - text.size(), text.size()) == text;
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

// Rule 1: a whitespace run becomes one space.
inline void collapseWhitespace(ScanState& st) {
  st.readPos += skipWhitespace(unread(st));
  if (st.writePos > 0 && lastWritten(st) != ' ') emit(st, ' ');
}

// Advances readPos over the whitespace run at readPos, up to `limit`.
inline void skipWhitespaceTo(ScanState& st, size_t limit) {
  while (st.readPos < limit && isWhitespace(st.buf[st.readPos])) ++st.readPos;
}

}  // namespace ov::digest
