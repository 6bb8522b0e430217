#pragma once

// What a log reader hands out: one statement of the log with what the log
// says about it, or one problem: an entry it could not read.

#include <cstdint>
#include <string>
#include <string_view>

namespace ov::logs {

// The duration of a record whose log gives none.
inline constexpr int64_t kNoDuration = -1;

// One statement. The texts are the log's own, unchanged, and stay valid
// until the reader is fed, paused or finished again: a front-end that
// writes them into records decides how bytes that would break its format
// are written.
struct Record {
  std::string_view time;      // as the log writes it; empty when it has none
  std::string_view user;
  std::string_view database;
  int64_t durationUs = kNoDuration;  // microseconds
  std::string_view statement;
  uint64_t line = 0;  // the log's line (from 1) where the statement's entry starts
};

// An entry or line of the log that could not be read, and was skipped.
struct Problem {
  uint64_t line = 0;  // where the entry starts
  std::string message;
};

}  // namespace ov::logs
