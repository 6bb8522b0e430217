#pragma once

// The MySQL slow query log. An entry is a run of header lines ("# Time:",
// "# User@Host:", "# Query_time:" and others starting "# "), then "use db;"
// and "SET timestamp=N;" lines, then the statement text up to the next
// entry's header, which the server ends with ";". The server's start-up
// banner (the "..., Version: ... started with:", "Tcp port:" and
// "Time  Id Command  Argument" lines) may stand between entries anywhere
// in a file.
//
// Fields: time is the "# Time:" value, carried to the entries that follow
// until the next one (older servers write it only when the second
// changes); user is the account of "# User@Host:" (the name before the
// brackets, else the one inside); database is the last "use db;" of the
// file (a "Schema:" header, as MariaDB writes it, wins for its entry);
// the duration is Query_time. The statement text is cut into statements at
// the semicolons that end them, less the one the server adds after every
// text; the entry's duration goes with its first statement only, as the log
// does not say how it was shared.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logs/line_reader.h"
#include "logs/statements.h"

namespace ov::logs {

class MysqlSlowReader final : public LineReader {
 public:
  explicit MysqlSlowReader(const ReaderSettings& settings) : LineReader(settings) {}

 private:
  enum class State {
    Between,   // no entry open
    Headers,   // in the "# " lines of an entry
    Body,      // in the statement text
    Skipping,  // in an entry (or stray lines) being skipped, up to the next header
  };

  void onLine(std::string_view line, uint64_t number) override;
  void onLineLost(uint64_t number) override;
  void onLinesEnd() override { endEntry(); }
  void onLinesPause() override;

  void beginEntry(uint64_t number);
  void endEntry();
  void headerLine(std::string_view line, uint64_t number);
  bool metadataLine(std::string_view line);
  void bodyLine(std::string_view line);

  State state_ = State::Between;
  // Carried from entry to entry, until a banner.
  std::string lastTime_;
  std::string lastDatabase_;
  // The entry being read.
  uint64_t entryLine_ = 0;
  std::string time_;
  std::string user_;
  std::string schema_;
  bool hasUser_ = false;
  bool hasSchema_ = false;
  bool adminCommand_ = false;
  bool hasTimestampLine_ = false;
  int64_t durationUs_ = kNoDuration;
  std::string body_;
  bool inBody_ = false;  // a statement line has been read
  std::vector<StatementSpan> statements_;  // of body_, reused
};

}  // namespace ov::logs
