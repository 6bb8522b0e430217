#pragma once

// The main loop's cursor: the buffer, the read and write positions and the
// limits, held in locals (registers) while the loop handles the common
// tokens, and stored into the call state only when a rule that needs the
// state takes over. Included by the main loop's file alone.
//
// Bounds are checked once per token, not once per byte. At the start of
// every token the loop makes sure that the digest is not ahead of the input
// (w <= r) and that r < scanLimit <= bufferLength. A token handled on the
// cursor never writes more bytes than it has read by the time it writes
// them, so each write lands behind the read position, inside the buffer,
// with no test of its own. Each rule below says why that holds for it.
//
// The limits do not change while the loop runs: only the resume of a nested
// call moves scanLimit, and the loop starts afresh after it.

#include <cstddef>
#include <cstring>
#include <string_view>

#include "digest/block_scan.h"
#include "digest/scan_state.h"
#include "digest/scanners.h"

namespace ov::digest {

struct Cursor {
  char* const buf;
  size_t r;  // readPos
  size_t w;  // writePos
  const size_t scanLimit;
  const size_t bufferLength;
  const size_t inputLimit;

  explicit Cursor(const ScanState& st)
      : buf(st.buf),
        r(st.readPos),
        w(st.writePos),
        scanLimit(st.scanLimit),
        bufferLength(st.bufferLength),
        inputLimit(st.inputLimit) {}

  void storeTo(ScanState& st) const {
    st.readPos = r;
    st.writePos = w;
  }
  void loadFrom(const ScanState& st) {
    r = st.readPos;
    w = st.writePos;
  }

  // Writes c at w; the caller vouches that w lies behind r (see above).
  void put(char c) { buf[w++] = c; }

  char lastWritten() const { return w > 0 ? buf[w - 1] : 0; }

  // The byte after r, when it lies before scanLimit; else 0.
  char next() const { return r + 1 < scanLimit ? buf[r + 1] : 0; }

  // The input from r to the end of the working buffer.
  std::string_view unread() const {
    return r < bufferLength ? std::string_view(buf + r, bufferLength - r) : std::string_view();
  }

  std::string_view written() const { return std::string_view(buf, w); }

  bool digestEndsWith(std::string_view text) const {
    return w >= text.size() && std::memcmp(buf + w - text.size(), text.data(), text.size()) == 0;
  }

  // Advances r over the whitespace run at r (it may reach past scanLimit).
  void skipWhitespaceRun() {
    while (r < bufferLength && isWhitespace(buf[r])) ++r;
  }
};

// A whitespace run becomes one space (none at the start of the digest). The
// run is at least one byte, so the space lands behind the read position.
// Most runs are one space: the byte after it is tested alone before a
// longer run is measured a step at a time.
template <class Scan>
[[gnu::always_inline]] inline void collapseWhitespace(Cursor& cur) {
  ++cur.r;
  if (cur.r < cur.bufferLength && isWhitespace(cur.buf[cur.r])) {
    cur.r = Scan::whitespaceEnd(cur.buf, cur.r + 1, cur.bufferLength);
  }
  if (cur.w > 0 && cur.buf[cur.w - 1] != ' ') cur.put(' ');
}

}  // namespace ov::digest
