#pragma once

// PostgreSQL's jsonlog (PostgreSQL 15 on): one JSON object per line with
// the members timestamp, user, dbname, error_severity, message and others
// (members without a value are left out). The statements are those of the
// LOG messages, as in csvlog.
//
// Fields: time is timestamp, user user, database dbname, the duration that
// of the message.

#include "logs/json_fields.h"
#include "logs/line_reader.h"

namespace ov::logs {

class PgsqlJsonlogReader final : public LineReader {
 public:
  explicit PgsqlJsonlogReader(const ReaderSettings& settings);

 private:
  void onLine(std::string_view line, uint64_t number) override;
  void onLineLost(uint64_t) override {}
  void onLinesEnd() override {}

  JsonFields fields_;
  std::string error_;
};

}  // namespace ov::logs
