#pragma once

// What a log reader hands out: one statement of the log with what the log
// says about it, or one problem: an entry it could not read.

#include <cstdint>
#include <string>

namespace ov::logs {

// The duration of a record whose log gives none.
inline constexpr int64_t kNoDuration = -1;

// One statement. The texts are the log's own, unchanged: a front-end that
// writes them into records decides how bytes that would break its format
// are written.
struct Record {
  std::string time;      // as the log writes it; empty when it has none
  std::string user;
  std::string database;
  int64_t durationUs = kNoDuration;  // microseconds
  std::string statement;
  uint64_t line = 0;  // the log's line (from 1) where the statement's entry starts

  // Empties the record, keeping the storage of its texts.
  void clear() {
    time.clear();
    user.clear();
    database.clear();
    durationUs = kNoDuration;
    statement.clear();
    line = 0;
  }
};

// An entry or line of the log that could not be read, and was skipped.
struct Problem {
  uint64_t line = 0;  // where the entry starts
  std::string message;
};

}  // namespace ov::logs
