#pragma once

// The base of the line-oriented readers: bytes cut into lines at line
// feeds (a carriage return before the line feed dropped), numbered from 1.
// A line longer than the statement limit (plus room for a line prefix) is
// reported and skipped without being collected.

#include <cstdint>
#include <string>
#include <string_view>

#include "logs/reader.h"

namespace ov::logs {

class LineReader : public Reader {
 protected:
  explicit LineReader(const ReaderSettings& settings);

  // One complete line, without its line feed.
  virtual void onLine(std::string_view line, uint64_t number) = 0;
  // Line number was too long to keep and has been reported: whatever entry
  // it belonged to is incomplete.
  virtual void onLineLost(uint64_t number) = 0;
  // The input has ended, after its last line.
  virtual void onLinesEnd() = 0;
  // The input has paused after a complete line.
  virtual void onLinesPause() {}

 private:
  void consume(std::string_view bytes) final;
  void onEnd() final;
  // A pause in the middle of a line is no pause: the line goes on.
  void onPause() final {
    if (partial_.empty() && !skipping_) onLinesPause();
  }
  void deliver(std::string_view line);
  void lose();

  size_t maxLineBytes_;
  std::string partial_;  // the start of a line whose line feed is still to come
  uint64_t lines_ = 0;   // complete lines so far
  bool skipping_ = false;  // inside a line that was too long
};

}  // namespace ov::logs
