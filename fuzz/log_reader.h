#pragma once

// What every log reader must do with any input, for the readers' fuzz
// targets: the first byte picks where the input is cut into pieces, a
// small statement limit makes the limit paths reachable; then the reader
// must hand out only non-empty statements within the limit, count lines
// within the input, and read the same whole as in pieces. Pauses between
// the pieces (a live log) may hand out entries early, but must keep all of
// that.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "logs/reader.h"

namespace ov::fuzz {

struct LogRead {
  std::vector<std::string> records;
  size_t problems = 0;
};

// The log fed in pieces; with pauses, the reader is told the input paused
// after each piece.
inline LogRead readLogInPieces(std::string_view format, std::string_view log, size_t piece, bool pauses,
                               const logs::ReaderSettings& settings) {
  std::string error;
  auto reader = logs::makeReader(format, settings, error);
  OV_FUZZ_CHECK(reader != nullptr);
  LogRead out;
  const size_t lines = static_cast<size_t>(std::count(log.begin(), log.end(), '\n')) + 1;
  const auto drain = [&] {
    logs::Record r;
    while (reader->next(r)) {
      OV_FUZZ_CHECK(!r.statement.empty());
      OV_FUZZ_CHECK(r.statement.size() <= settings.maxStatementBytes);
      OV_FUZZ_CHECK(r.line >= 1 && r.line <= lines);
      out.records.push_back(std::to_string(r.line) + "|" + std::string(r.time) + "|" + std::string(r.user) + "|" +
                            std::string(r.database) + "|" + std::to_string(r.durationUs) + "|" +
                            std::string(r.statement));
    }
    logs::Problem p;
    while (reader->nextProblem(p)) {
      OV_FUZZ_CHECK(p.line >= 1 && p.line <= lines);
      ++out.problems;
    }
  };
  for (size_t at = 0; at < log.size(); at += piece) {
    reader->feed(log.substr(at, piece));
    if (pauses) reader->pause();
    drain();
  }
  reader->finish();
  drain();
  return out;
}

// With prefixFromInput, a PostgreSQL log_line_prefix of up to 40 bytes is
// read from the input after the first byte.
inline void checkLogReader(std::string_view format, const uint8_t* data, size_t size,
                           bool prefixFromInput = false) {
  InputReader in(data, size);
  const uint8_t control = in.byte();
  logs::ReaderSettings settings;
  if (prefixFromInput) settings.logLinePrefix = in.text(40);
  settings.maxStatementBytes = control & 0x80 ? 64 : 4096;
  settings.queryField = "q";
  settings.timeField = "t";
  settings.durationField = "d";
  const std::string_view log = in.rest();
  const LogRead whole = readLogInPieces(format, log, log.size() + 1, false, settings);
  const LogRead cut = readLogInPieces(format, log, 1 + (control & 0x0f), false, settings);
  OV_FUZZ_CHECK(cut.records == whole.records);
  OV_FUZZ_CHECK(cut.problems == whole.problems);
  // A pause at the end changes nothing; pauses in the middle may.
  const LogRead pausedAtEnd = readLogInPieces(format, log, log.size() + 1, true, settings);
  OV_FUZZ_CHECK(pausedAtEnd.records == whole.records);
  readLogInPieces(format, log, 1 + (control & 0x0f), true, settings);
}

}  // namespace ov::fuzz
