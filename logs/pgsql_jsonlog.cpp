/*
 * Parses each non-blank line as a JSON object and makes a record of those with severity LOG and a
 * non-empty statement in the message; unparsable lines and statements over the limit are reported,
 * the rest pass silently.
 */
#include "logs/pgsql_jsonlog.h"

#include "logs/pgsql_message.h"
#include "logs/text.h"

namespace ov::logs {

namespace {

// These are indexes into the names given to fields_ in the constructor, so both lists must keep
// the same order.
enum Key : size_t { kTimestamp, kUser, kDbname, kErrorSeverity, kMessage };

}  // namespace

PgsqlJsonlogReader::PgsqlJsonlogReader(const ReaderSettings& settings)
    : LineReader(settings), fields_({"timestamp", "user", "dbname", "error_severity", "message"}) {}

void PgsqlJsonlogReader::onLine(std::string_view line, uint64_t number) {
  if (trimBlanks(line).empty()) return;
  if (!fields_.parse(line, error_)) {
    report(number, error_ + ", line skipped");
    return;
  }
  if (fields_.value(kErrorSeverity) != "LOG") return;
  PgsqlStatement statement;
  if (!pgsqlStatementOf(fields_.value(kMessage), statement) || statement.text.empty()) return;
  if (statement.text.size() > settings().maxStatementBytes) {
    reportTooLong(number);
    return;
  }
  Record r;
  r.line = number;
  r.time = fields_.value(kTimestamp);
  r.user = fields_.value(kUser);
  r.database = fields_.value(kDbname);
  r.durationUs = statement.durationUs;
  r.statement = statement.text;
  addRecord(r);
}

}  // namespace ov::logs
