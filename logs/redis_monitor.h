#pragma once

// The output of Redis MONITOR: one line per command, the time stamp, the
// database and the client in brackets, then each argument in double
// quotes with backslash escapes ("\\", "\"", "\n", "\r", "\t", "\a", "\b",
// "\xHH"):
//
//   1339518083.107412 [0 127.0.0.1:60866] "SET" "greeting" "hello world"
//
// The command is written as the redis mode reads it: the arguments joined
// by spaces, each as the bytes it stands for, except those that would
// change how the command splits into words or end the record, which keep
// MONITOR's escapes: a space inside an argument is written \x20, a
// backslash \\, a control byte \n, \r, \t, \a, \b or \xHH, and an empty
// argument "". The line above gives SET greeting hello\x20world: three
// words, as it had three arguments.
//
// Fields: time is the time stamp, database the number; MONITOR gives no
// user and no duration. The "OK" that redis-cli prints first is skipped.

#include <string>

#include "logs/line_reader.h"

namespace ov::logs {

class RedisMonitorReader final : public LineReader {
 public:
  explicit RedisMonitorReader(const ReaderSettings& settings) : LineReader(settings) {}

 private:
  void onLine(std::string_view line, uint64_t number) override;
  void onLineLost(uint64_t) override {}
  void onLinesEnd() override {}

  std::string command_;
};

}  // namespace ov::logs
