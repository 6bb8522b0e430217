#pragma once

// The PostgreSQL server messages that carry a statement, whatever the log's
// format: "statement: TEXT" (log_statement), "execute NAME: TEXT" (the
// extended protocol), each possibly after "duration: N ms  " (log_min_duration_statement).
// The parse and bind steps and a duration alone carry no statement of their
// own.

#include <cstdint>
#include <string_view>

namespace ov::logs {

// What a message of severity LOG says about a statement.
struct PgsqlStatement {
  std::string_view text;
  int64_t durationUs;  // kNoDuration when the message gives none
};

// True when message carries a statement; then out holds it (a view into
// message).
bool pgsqlStatementOf(std::string_view message, PgsqlStatement& out);

}  // namespace ov::logs
