#pragma once

// Readers of database logs. Each format has one reader: a state machine
// that is fed the bytes of a log in pieces of any size and hands out one
// Record per statement and one Problem per entry it could not read (the
// entry is skipped, the reader goes on at the next one). A reader keeps at
// most the entry it is reading, and no entry longer than the statement
// limit, so its memory stays bounded whatever the input. It hands out an
// entry as soon as the entry is known to be complete: at the start of the
// next one, when the format marks an entry's end, at the end of the input,
// or when the input pauses and the entry looks complete as it stands (a
// live log, which the server writes an entry at a time).
//
// The converter and the Python module both read logs through here.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logs/record.h"

namespace ov::logs {

enum class DurationUnit { Seconds, Milliseconds, Microseconds };

// How the readers read; the defaults are those of the converter's options.
struct ReaderSettings {
  // The longest statement (or entry) kept; a longer one is reported and
  // skipped.
  size_t maxStatementBytes = size_t{8} << 20;
  // PostgreSQL stderr logs: the server's log_line_prefix.
  std::string logLinePrefix = "%m [%p] ";
  // CSV and JSON lines: the column or key of each field; empty names none.
  std::string queryField = "query";
  std::string timeField;
  std::string userField;
  std::string databaseField;
  std::string durationField;
  DurationUnit durationUnit = DurationUnit::Microseconds;
};

class Reader {
 public:
  virtual ~Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The next bytes of the log, cut anywhere.
  void feed(std::string_view bytes) { consume(bytes); }
  // The input has paused: entries that look complete as they stand are
  // handed out.
  void pause() { onPause(); }
  // The input has ended: the entry being read is complete.
  void finish() { onEnd(); }

  // The next ready record; false when there is none until more is fed. Its
  // texts stay valid until the reader is fed, paused or finished again.
  bool next(Record& out);
  // The same for the problems found.
  bool nextProblem(Problem& out);

 protected:
  explicit Reader(const ReaderSettings& settings) : settings_(settings) {}

  const ReaderSettings& settings() const { return settings_; }

  // Adds a record to the ready ones, its texts copied.
  void addRecord(const Record& record);
  void report(uint64_t line, std::string message);
  // "statement longer than N bytes, skipped", the message of an entry over
  // the limit.
  void reportTooLong(uint64_t line, std::string_view what = "statement");

  virtual void consume(std::string_view bytes) = 0;
  virtual void onPause() {}
  virtual void onEnd() = 0;

 private:
  // A ready record, its texts one after the other in texts_ from at.
  struct Ready {
    uint64_t line;
    int64_t durationUs;
    size_t at;
    size_t timeSize, userSize, databaseSize, statementSize;
  };

  ReaderSettings settings_;
  // The ready records and their texts, kept in one buffer that is reused
  // once they are all taken: no allocation per record, and no record's
  // storage outlives it.
  std::vector<Ready> ready_;
  std::string texts_;
  size_t taken_ = 0;
  std::vector<Problem> problems_;
  size_t problemsTaken_ = 0;
};

// One log format the readers know.
struct Format {
  const char* name;
  const char* summary;
};

// The formats, in the order the documentation lists them.
std::span<const Format> formats();

// The names of the formats joined by ", ".
std::string formatNames();

// A reader of the named format; null with error set for an unknown format
// or settings it cannot use.
std::unique_ptr<Reader> makeReader(std::string_view format, const ReaderSettings& settings,
                                   std::string& error);

}  // namespace ov::logs
