#pragma once

// For the readers' tests: a log read whole, and read again in pieces of
// every size from one byte up, giving records and problems as short texts
// ("3|time|user|db|212|SELECT 1" and "3: message").

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "logs/reader.h"

namespace ov::logs::testing {

struct Read {
  std::vector<std::string> records;
  std::vector<std::string> problems;
};

inline std::string recordText(const Record& r) {
  return std::to_string(r.line) + "|" + std::string(r.time) + "|" + std::string(r.user) + "|" +
         std::string(r.database) + "|" + (r.durationUs == kNoDuration ? std::string() : std::to_string(r.durationUs)) +
         "|" + std::string(r.statement);
}

inline void drain(Reader& reader, Read& out) {
  Record r;
  while (reader.next(r)) out.records.push_back(recordText(r));
  Problem p;
  while (reader.nextProblem(p)) out.problems.push_back(std::to_string(p.line) + ": " + p.message);
}

// The log fed in pieces of at most `piece` bytes (0: whole), then ended.
inline Read readLog(std::string_view format, std::string_view log, const ReaderSettings& settings = {},
                    size_t piece = 0) {
  std::string error;
  auto reader = makeReader(format, settings, error);
  EXPECT_NE(reader, nullptr) << error;
  Read out;
  if (!reader) return out;
  if (piece == 0) piece = log.size() + 1;
  for (size_t at = 0; at < log.size(); at += piece) {
    reader->feed(log.substr(at, piece));
    drain(*reader, out);
  }
  reader->finish();
  drain(*reader, out);
  return out;
}

// Read whole, and checked to read the same when fed in pieces of 1, 2, 3,
// 7 and 64 bytes: where the input is cut never matters.
inline Read readChecked(std::string_view format, std::string_view log, const ReaderSettings& settings = {}) {
  const Read whole = readLog(format, log, settings);
  for (size_t piece : {1, 2, 3, 7, 64}) {
    const Read cut = readLog(format, log, settings, piece);
    EXPECT_EQ(cut.records, whole.records) << "fed in pieces of " << piece << " bytes";
    EXPECT_EQ(cut.problems, whole.problems) << "fed in pieces of " << piece << " bytes";
  }
  return whole;
}

// One case of a table: a log and what it must give.
struct Case {
  const char* name;
  std::string log;
  std::vector<std::string> records;
  std::vector<std::string> problems = {};
};

// Reads each case's log (whole and in pieces) and checks its records and
// problems.
inline void check(std::string_view format, const std::vector<Case>& cases, const ReaderSettings& settings = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read got = readChecked(format, c.log, settings);
    EXPECT_EQ(got.records, c.records);
    EXPECT_EQ(got.problems, c.problems);
  }
}

}  // namespace ov::logs::testing
