#pragma once

// PostgreSQL's csvlog: one CSV row per message, with the columns log_time,
// user_name, database_name, process_id, connection_from, session_id,
// session_line_num, command_tag, session_start_time,
// virtual_transaction_id, transaction_id, error_severity, sql_state_code,
// message, ... (23 columns before PostgreSQL 13, up to 26 since). The
// statements are those of the LOG messages "statement: ...",
// "execute NAME: ..." and "duration: N ms  ..." with either (see
// pgsql_message.h).
//
// Fields: time is log_time, user user_name, database database_name, the
// duration that of the message.

#include "logs/csv_reader.h"

namespace ov::logs {

class PgsqlCsvlogReader final : public CsvReader {
 public:
  explicit PgsqlCsvlogReader(const ReaderSettings& settings) : CsvReader(settings) {}

 private:
  void onRow(const CsvRow& row, uint64_t line) override;
};

}  // namespace ov::logs
