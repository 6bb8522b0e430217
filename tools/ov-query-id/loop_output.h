#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/ov-query-id/output.h"

namespace ov::tool {

// What a record loop writes: the output lines (buffered) on standard
// output, the per-record error lines and the line of a read error on
// standard error. The single-threaded loop and the writer of the threaded
// one both write through it, so a run ends alike whichever loop runs it.
class LoopOutput {
 public:
  LoopOutput(int outFd, int errFd) : out_(outFd), errFd_(errFd) {}

  // The buffer the output lines are appended to.
  std::string& buffer() { return out_.buffer(); }

  // Writes the buffer once it has reached its threshold.
  void lineDone() { out_.lineDone(); }

  // Writes everything buffered.
  void flush() { out_.flush(); }

  // Names the source whose records follow in the error lines; the name
  // must outlive its use here.
  void startSource(std::string_view name) { source_ = name; }

  // Writes "SOURCE:N: what: detail" on standard error. Buffered lines go
  // first so that both streams keep their order when they share a file.
  void recordError(uint64_t counter, std::string_view what, std::string_view detail);

  // Writes "SOURCE:N: error reading input: ..." for errno err after the
  // buffered lines.
  void readError(uint64_t counter, int err);

  // Writes "SOURCE: unable to open: ..." for errno err after the buffered
  // lines.
  void openError(int err);

  // True once the output can take no more lines (its reader has gone away
  // or a write failed); the run then ends at once with finish().
  bool ended() const { return out_.stopped(); }

  // Writes what is left and gives the exit status the output's fate calls
  // for: 0, also when the reader has gone away; 1 after any other write
  // error, which is reported in one line on standard error.
  int finish() { return finishOutput(out_, errFd_); }

 private:
  OutputBuffer out_;
  int errFd_;
  std::string_view source_ = "<stdin>";
  std::string message_;
};

}  // namespace ov::tool
