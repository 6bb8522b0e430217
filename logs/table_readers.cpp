/*
 * Turns CSV rows and JSON lines into records, with the field names taken from the settings. The
 * CSV side needs its header first, since that row fixes the column each field is read from; the
 * JSON side parses every non-blank line on its own. Both pass a small lookup function to one
 * shared step that checks the statement's size and the duration before the record is added or a
 * problem reported.
 */
#include "logs/table_readers.h"

#include "config/quote.h"
#include "logs/text.h"

namespace ov::logs {

namespace {

// Indexes names_, columns_ and the JSON fields, so the order must match the list in fieldNames;
// kFields is the count and stays last.
enum Field : size_t { kStatement, kTime, kUser, kDatabase, kDuration, kFields };

std::vector<std::string> fieldNames(const ReaderSettings& s) {
  return {s.queryField, s.timeField, s.userField, s.databaseField, s.durationField};
}

// Fills a record from the texts of its fields, or reports why it cannot.
// Returns false when the entry is skipped.
template <class Text>
bool fill(const ReaderSettings& settings, Text text, Record& r, std::string& problem) {
  const std::string_view statement = text(kStatement);
  if (statement.size() > settings.maxStatementBytes) {
    problem = "statement longer than " + std::to_string(settings.maxStatementBytes) + " bytes, skipped";
    return false;
  }
  // A blank duration counts as absent and leaves r.durationUs as it was.
  const std::string_view duration = trimBlanks(text(kDuration));
  if (!duration.empty() && !microsecondsOf(duration, settings.durationUnit, r.durationUs)) {
    problem = "the duration " + config::quote(duration.substr(0, 40)) + " is not a number, skipped";
    return false;
  }
  r.statement = statement;
  r.time = text(kTime);
  r.user = text(kUser);
  r.database = text(kDatabase);
  return true;
}

}  // namespace

CsvTableReader::CsvTableReader(const ReaderSettings& settings)
    : CsvReader(settings), names_(fieldNames(settings)), columns_(kFields, SIZE_MAX) {}

void CsvTableReader::readHeader(const CsvRow& row, uint64_t line) {
  // Set before the lookup, so that a failed header is not followed by taking the next row for one;
  // usable_ then stays false and later rows are dropped without a report.
  headerRead_ = true;
  for (size_t f = 0; f < kFields; ++f) {
    if (names_[f].empty()) continue;
    for (size_t c = 0; c < row.size(); ++c) {
      // The match is exact, and the first of two equal column names wins.
      if (row[c] == names_[f]) {
        columns_[f] = c;
        break;
      }
    }
    if (columns_[f] == SIZE_MAX) {
      report(line, "the header has no column " + config::quote(names_[f]) + ", file skipped");
      return;
    }
  }
  usable_ = true;
}

void CsvTableReader::onRow(const CsvRow& row, uint64_t line) {
  if (!headerRead_) {
    readHeader(row, line);
    return;
  }
  if (!usable_) return;
  for (size_t f = 0; f < kFields; ++f) {
    // Guards the indexing below: column 4 needs a row of at least 5, so a row of 4 is reported.
    if (columns_[f] != SIZE_MAX && columns_[f] >= row.size()) {
      report(line, "a row of " + std::to_string(row.size()) + " columns, without the column " +
                       config::quote(names_[f]) + ", skipped");
      return;
    }
  }
  if (row[columns_[kStatement]].empty()) return;
  Record r;
  r.line = line;
  std::string problem;
  const auto text = [&](size_t f) { return columns_[f] == SIZE_MAX ? std::string_view() : row[columns_[f]]; };
  if (fill(settings(), text, r, problem)) {
    addRecord(r);
  } else {
    report(line, problem);
  }
}

JsonLinesReader::JsonLinesReader(const ReaderSettings& settings)
    : LineReader(settings), fields_(fieldNames(settings)) {}

void JsonLinesReader::onLine(std::string_view line, uint64_t number) {
  if (trimBlanks(line).empty()) return;
  if (!fields_.parse(line, error_)) {
    report(number, error_ + ", line skipped");
    return;
  }
  // Asked before the value, because a missing statement is reported while an empty one is skipped
  // silently.
  if (!fields_.has(kStatement)) {
    report(number, "no member " + config::quote(settings().queryField) + ", line skipped");
    return;
  }
  if (fields_.value(kStatement).empty()) return;
  Record r;
  r.line = number;
  std::string problem;
  const auto text = [&](size_t f) { return std::string_view(fields_.value(f)); };
  if (fill(settings(), text, r, problem)) {
    addRecord(r);
  } else {
    report(number, problem);
  }
}

}  // namespace ov::logs
