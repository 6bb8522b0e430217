#include "logs/mysql_slow.h"

#include "logs/statements.h"
#include "logs/text.h"

namespace ov::logs {

namespace {

constexpr size_t kKeptBodyBytes = 1024 * 1024;

// The three lines a server writes when it opens the log.
bool isBannerLine(std::string_view line) {
  // Most lines are ruled out by their first and last bytes.
  if (line.empty() || (line.front() != 'T' && line.back() != ':')) return false;
  // "Tcp port: N  Unix socket: PATH", or "TCP Port: N, Named Pipe: NAME" on Windows.
  if (line.starts_with("Tcp port: ") || line.starts_with("TCP Port: ")) return true;
  if (line.starts_with("Time ") && line.find(" Id Command") != std::string_view::npos) return true;
  return line.ends_with("started with:") && line.find(", Version: ") != std::string_view::npos;
}

// The value after "Name:" in a header line, up to the next blank.
bool headerValue(std::string_view line, std::string_view name, std::string_view& value) {
  const size_t at = line.find(name);
  if (at == std::string_view::npos) return false;
  size_t i = at + name.size();
  while (i < line.size() && line[i] == ' ') ++i;
  size_t end = i;
  while (end < line.size() && !isBlank(line[end])) ++end;
  value = line.substr(i, end - i);
  return true;
}

// "priv_user[user] @ host [ip]  Id: N": the account, else the user the
// client gave.
std::string_view accountOf(std::string_view userHost) {
  const size_t open = userHost.find('[');
  if (open == std::string_view::npos) return trimBlanks(userHost.substr(0, userHost.find(" @")));
  const std::string_view account = trimBlanks(userHost.substr(0, open));
  if (!account.empty()) return account;
  const size_t close = userHost.find(']', open);
  if (close == std::string_view::npos) return {};
  return userHost.substr(open + 1, close - open - 1);
}

// "SET timestamp=N;", also with insert_id and last_insert_id as older
// servers write it.
bool isSetTimestampLine(std::string_view line) {
  if (!skipPrefix(line, "SET ") || !line.ends_with(';')) return false;
  if (!line.starts_with("timestamp=") && !line.starts_with("insert_id=") && !line.starts_with("last_insert_id="))
    return false;
  line.remove_suffix(1);
  for (char c : line) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '=' || c == ',' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void MysqlSlowReader::beginEntry(uint64_t number) {
  state_ = State::Headers;
  entryLine_ = number;
  time_ = lastTime_;
  user_.clear();
  schema_.clear();
  hasUser_ = hasSchema_ = adminCommand_ = hasTimestampLine_ = inBody_ = false;
  durationUs_ = kNoDuration;
  body_.clear();
}

void MysqlSlowReader::endEntry() {
  const State was = state_;
  state_ = State::Between;
  if (was != State::Headers && was != State::Body) return;
  if (!inBody_) {
    if (!adminCommand_) report(entryLine_, "entry without a statement, skipped");
    return;
  }
  const std::string& database = hasSchema_ ? schema_ : lastDatabase_;
  // The server ends every entry's text with ";" (after a text that ended
  // in a comment, a quote or a ";" of its own alike): that one is not the
  // statement's.
  std::string_view text = trimBlanks(body_);
  if (text.ends_with(';')) text.remove_suffix(1);
  statements_.clear();
  findMysqlStatements(text, statements_);
  Record r;
  r.line = entryLine_;
  r.time = time_;
  r.user = user_;
  r.database = database;
  for (size_t i = 0; i < statements_.size(); ++i) {
    r.durationUs = i == 0 ? durationUs_ : kNoDuration;
    r.statement = text.substr(statements_[i].offset, statements_[i].length);
    addRecord(r);
  }
  // The text's room is kept for the next entry, unless it was unusually long.
  if (body_.capacity() > kKeptBodyBytes) std::string().swap(body_);
}

void MysqlSlowReader::headerLine(std::string_view line, uint64_t number) {
  std::string_view value;
  if (line.starts_with("# Query_time:")) {
    headerValue(line, "Query_time:", value);
    if (!microsecondsOf(value, DurationUnit::Seconds, durationUs_)) {
      report(number, "unreadable Query_time \"" + std::string(value.substr(0, 40)) + "\", entry skipped");
      state_ = State::Skipping;
      return;
    }
  }
  if (headerValue(line, " Schema:", value)) {
    schema_ = value;
    hasSchema_ = true;
  }
}

// "use db;" and "SET timestamp=N;" ahead of the statement, in that order:
// what follows the SET line is the statement, whatever it says.
bool MysqlSlowReader::metadataLine(std::string_view line) {
  if (hasTimestampLine_) return false;
  if (line.starts_with("use ") && line.ends_with(';')) {
    std::string_view name = trimBlanks(line.substr(4, line.size() - 5));
    if (name.size() >= 2 && name.front() == '`' && name.back() == '`') name = name.substr(1, name.size() - 2);
    lastDatabase_ = name;
    return true;
  }
  hasTimestampLine_ = isSetTimestampLine(line);
  return hasTimestampLine_;
}

void MysqlSlowReader::bodyLine(std::string_view line) {
  if (body_.size() + line.size() + 1 > settings().maxStatementBytes) {
    reportTooLong(entryLine_);
    state_ = State::Skipping;
    body_.clear();
    return;
  }
  if (inBody_) body_.push_back('\n');
  body_.append(line);
  inBody_ = true;
  state_ = State::Body;
}

void MysqlSlowReader::onLine(std::string_view line, uint64_t number) {
  if (isBannerLine(line)) {
    endEntry();
    lastTime_.clear();
    lastDatabase_.clear();
    return;
  }
  // Header lines start with "#"; every other line, most of them, is tried
  // as a header no further.
  const bool hash = !line.empty() && line.front() == '#';
  std::string_view rest = line;
  if (hash && skipPrefix(rest, "# Time:")) {
    endEntry();
    beginEntry(number);
    time_ = lastTime_ = trimBlanks(rest);
    return;
  }
  if (hash && skipPrefix(rest, "# User@Host:")) {
    if (state_ != State::Headers || hasUser_) {
      endEntry();
      beginEntry(number);
    }
    user_ = accountOf(trimBlanks(rest));
    hasUser_ = true;
    return;
  }
  if (hash && state_ == State::Between && line.starts_with("# Query_time:")) beginEntry(number);
  switch (state_) {
    case State::Between:
      report(number, "line outside an entry (no \"# Time:\" or \"# User@Host:\" header before it), skipped");
      state_ = State::Skipping;
      return;
    case State::Skipping:
      return;
    case State::Headers:
    case State::Body:
      break;
  }
  if (!inBody_) {
    if (hash && line.starts_with("# administrator command:")) {
      adminCommand_ = true;
      return;
    }
    if (hash && state_ == State::Headers && line.starts_with("# ")) {
      headerLine(line, number);
      return;
    }
    if (metadataLine(line)) return;
  }
  bodyLine(line);
}

void MysqlSlowReader::onLineLost(uint64_t) {
  // The line was reported; its entry, or the stray lines it was among, go.
  state_ = State::Skipping;
}

void MysqlSlowReader::onLinesPause() {
  // The server writes an entry at once and ends it with ";": an entry that
  // ends so when the input pauses is complete.
  if (state_ == State::Body && trimBlanks(body_).ends_with(';')) endEntry();
}

}  // namespace ov::logs
