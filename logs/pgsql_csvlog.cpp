/*
 * Turns each row of severity LOG whose message carries a non-empty statement into a record, passes
 * silently over other messages, and reports rows that are too short and statements over the limit.
 */
#include "logs/pgsql_csvlog.h"

#include "logs/pgsql_message.h"

namespace ov::logs {

namespace {

enum Column : size_t {
  kLogTime = 0,
  kUserName = 1,
  kDatabaseName = 2,
  kErrorSeverity = 11,
  kMessage = 13,
  kColumnsBefore13 = 23,
};

}  // namespace

void PgsqlCsvlogReader::onRow(const CsvRow& row, uint64_t line) {
  // The indexes used below go up to 13, so this check also keeps them inside the row.
  if (row.size() < kColumnsBefore13) {
    report(line, "a row of " + std::to_string(row.size()) + " columns, not a csvlog message (23 or more), skipped");
    return;
  }
  if (row[kErrorSeverity] != "LOG") return;
  PgsqlStatement statement;
  if (!pgsqlStatementOf(row[kMessage], statement) || statement.text.empty()) return;
  if (statement.text.size() > settings().maxStatementBytes) {
    reportTooLong(line);
    return;
  }
  Record r;
  r.line = line;
  r.time = row[kLogTime];
  r.user = row[kUserName];
  r.database = row[kDatabaseName];
  r.durationUs = statement.durationUs;
  r.statement = statement.text;
  addRecord(r);
}

}  // namespace ov::logs
