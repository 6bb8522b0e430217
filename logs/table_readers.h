#pragma once

// Logs of any other shape, as plain CSV with a header row or as JSON lines
// (one object per line): the query-field option names the column or key of
// the statement, time-field, user-field, database-field and duration-field
// those of the fields (none by default), and duration-unit the unit of the
// duration (s, ms or us; a plain decimal number, as text or as a JSON
// number). A row or line without the statement is reported and skipped,
// and so is one whose duration is not a number; an empty statement is
// skipped without a word.

#include <string>
#include <vector>

#include "logs/csv_reader.h"
#include "logs/json_fields.h"
#include "logs/line_reader.h"

namespace ov::logs {

class CsvTableReader final : public CsvReader {
 public:
  explicit CsvTableReader(const ReaderSettings& settings);

 private:
  void onRow(const CsvRow& row, uint64_t line) override;
  void readHeader(const CsvRow& row, uint64_t line);

  bool headerRead_ = false;
  bool usable_ = false;  // the header names the statement's column
  std::vector<std::string> names_;  // statement, time, user, database, duration
  std::vector<size_t> columns_;     // their columns; SIZE_MAX for none
};

class JsonLinesReader final : public LineReader {
 public:
  explicit JsonLinesReader(const ReaderSettings& settings);

 private:
  void onLine(std::string_view line, uint64_t number) override;
  void onLineLost(uint64_t) override {}
  void onLinesEnd() override {}

  JsonFields fields_;
  std::string error_;
};

}  // namespace ov::logs
