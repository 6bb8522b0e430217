#pragma once

// SQL Server Extended Events as event XML: what
// sys.fn_xe_file_target_read_file returns in its event_data column and what
// a ring buffer target or an export holds, one <event> element per event,
// alone or inside any other elements, on one line or many:
//
//   <event name="sql_batch_completed" package="sqlserver" timestamp="2024-03-01T10:00:00.123Z">
//     <data name="duration"><value>212</value></data>
//     <data name="batch_text"><value>SELECT 1</value></data>
//     <action name="username" package="sqlserver"><value>app</value></action>
//     <action name="database_name" package="sqlserver"><value>shop</value></action>
//   </event>
//
// The statements are those of sql_batch_completed (batch_text),
// sql_statement_completed and rpc_completed (statement), or the sql_text
// action where those were not collected; other events are skipped.
//
// Fields: time is the event's timestamp; user the username action (else
// server_principal_name, session_server_principal_name, nt_username or
// session_nt_username); database the database_name action or data; the
// duration the duration data, in microseconds as these events give it.
// The input is UTF-8; UTF-16 (as Windows tools save it) is reported.

#include <string>

#include "logs/reader.h"

namespace ov::logs {

class MssqlXeReader final : public Reader {
 public:
  explicit MssqlXeReader(const ReaderSettings& settings);

 private:
  enum class State { Start, Outside, Inside, Unreadable };

  void consume(std::string_view bytes) override;
  void onEnd() override;
  void outsideByte(char c);
  void insideByte(char c);
  void readEvent();

  size_t maxEventBytes_;
  State state_ = State::Start;
  uint64_t lines_ = 1;       // the line being read
  size_t matched_ = 0;       // bytes of "<event" or "</event>" matched so far
  uint64_t eventLine_ = 0;   // where the event (or the "<event" being matched) starts
  std::string event_;
  bool tooLong_ = false;
};

}  // namespace ov::logs
