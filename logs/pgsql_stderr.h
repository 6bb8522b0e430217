#pragma once

// PostgreSQL's stderr log: each message is one line that starts with the
// server's log_line_prefix (the log-line-prefix option), then the severity
// ("LOG:  ", "ERROR:  ", ...) and the text; the text's further lines follow
// as lines that start with a tab. The statements are those of the LOG
// messages, as in csvlog (see pgsql_message.h).
//
// Fields: time is %m, else %n, else %t of the prefix; user is %u, database
// %d; the duration is that of the message. A line that neither starts with
// the prefix and a severity nor with a tab is reported and skipped. A
// message is complete at the next message, at the end of the input, or
// when the input pauses (the server writes a message's lines together).

#include <string>

#include "logs/line_prefix.h"
#include "logs/line_reader.h"

namespace ov::logs {

class PgsqlStderrReader final : public LineReader {
 public:
  explicit PgsqlStderrReader(const ReaderSettings& settings);

 private:
  void onLine(std::string_view line, uint64_t number) override;
  void onLineLost(uint64_t) override { keeping_ = false; }
  void onLinesEnd() override { endMessage(); }
  void onLinesPause() override { endMessage(); }

  void startMessage(std::string_view text, const LinePrefix::Match& prefix, uint64_t number);
  void endMessage();

  LinePrefix prefix_;
  // The message being read, kept only when it may carry a statement.
  bool keeping_ = false;
  uint64_t messageLine_ = 0;
  std::string time_;
  std::string user_;
  std::string database_;
  std::string text_;
};

}  // namespace ov::logs
