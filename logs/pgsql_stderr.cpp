#include "logs/pgsql_stderr.h"

#include "logs/pgsql_message.h"

namespace ov::logs {

namespace {

// Room beyond the statement limit for what a message says before it.
constexpr size_t kMessageSlack = 256;

// The length of "SEVERITY:  " at the start of text, or 0.
size_t severityLength(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= '0' && text[i] <= '9'))) ++i;
  if (i == 0 || text.substr(i, 3) != ":  ") return 0;
  return i + 3;
}

// Whether a message's text may hold a statement, so that it is kept.
bool mayHoldStatement(std::string_view text) {
  return text.starts_with("statement: ") || text.starts_with("duration: ") || text.starts_with("execute ");
}

}  // namespace

PgsqlStderrReader::PgsqlStderrReader(const ReaderSettings& settings)
    : LineReader(settings), prefix_(settings.logLinePrefix) {}

void PgsqlStderrReader::startMessage(std::string_view text, const LinePrefix::Match& prefix, uint64_t number) {
  messageLine_ = number;
  keeping_ = text.starts_with("LOG:  ") && mayHoldStatement(text.substr(6));
  if (!keeping_) return;
  time_ = prefix.time;
  user_ = prefix.user;
  database_ = prefix.database;
  text_.assign(text.substr(6));
}

void PgsqlStderrReader::endMessage() {
  if (!keeping_) return;
  keeping_ = false;
  PgsqlStatement statement;
  if (!pgsqlStatementOf(text_, statement) || statement.text.empty()) return;
  if (statement.text.size() > settings().maxStatementBytes) {
    reportTooLong(messageLine_);
    return;
  }
  Record r;
  r.line = messageLine_;
  r.time = time_;
  r.user = user_;
  r.database = database_;
  r.durationUs = statement.durationUs;
  r.statement = statement.text;
  addRecord(r);
}

void PgsqlStderrReader::onLine(std::string_view line, uint64_t number) {
  if (!line.empty() && line.front() == '\t') {
    // A further line of the message: the server put the tab after each of
    // the text's line feeds.
    if (!keeping_) return;
    if (text_.size() + line.size() > settings().maxStatementBytes + kMessageSlack) {
      reportTooLong(messageLine_);
      keeping_ = false;
      return;
    }
    text_.push_back('\n');
    text_.append(line.substr(1));
    return;
  }
  endMessage();
  LinePrefix::Match prefix;
  size_t severity = 0;
  if (!prefix_.match(line, prefix) || (severity = severityLength(line.substr(prefix.end))) == 0) {
    if (!line.empty()) report(number, "a line that does not start with the log line prefix and a severity, skipped");
    return;
  }
  const std::string_view text = line.substr(prefix.end);
  if (text.size() > settings().maxStatementBytes + kMessageSlack) {
    reportTooLong(number);
    return;
  }
  startMessage(text, prefix, number);
}

}  // namespace ov::logs
