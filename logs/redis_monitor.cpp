/*
 * Turns each MONITOR line into one record or one problem. onLine checks the head of the line, then
 * has readArgument undo MONITOR's escapes byte by byte, while appendArgumentByte puts back those
 * the command text needs. The command is built in command_, which is reused from line to line
 * because addRecord copies it.
 */
#include "logs/redis_monitor.h"

namespace ov::logs {

namespace {

constexpr char kHex[] = "0123456789abcdef";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends one byte of an argument as the command text writes it.
void appendArgumentByte(std::string& out, unsigned char c) {
  switch (c) {
    case ' ':
      out.append("\\x20");
      return;
    case '\\':
      out.append("\\\\");
      return;
    case '\n':
      out.append("\\n");
      return;
    case '\r':
      out.append("\\r");
      return;
    case '\t':
      out.append("\\t");
      return;
    case '\a':
      out.append("\\a");
      return;
    case '\b':
      out.append("\\b");
      return;
    default:
      break;
  }
  // The parameter is unsigned so that bytes from 0x80 up fail this test and multi-byte characters
  // pass through unchanged. Byte 0x0b gives \x0b.
  if (c < 0x20 || c == 0x7f) {
    out.append("\\x");
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0f]);
    return;
  }
  out.push_back(static_cast<char>(c));
}

// Reads the quoted argument at pos, appending it to out; pos moves past the
// closing quote. False with error set when it is not one.
bool readArgument(std::string_view line, size_t& pos, std::string& out, std::string& error) {
  // On failure pos is not moved, and out may already hold part of the argument, so the caller has
  // to drop the whole command.
  if (pos >= line.size() || line[pos] != '"') {
    error = "an argument that is not in double quotes";
    return false;
  }
  const size_t start = out.size();
  for (size_t i = pos + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // Each decoded byte appends at least one character, so an unchanged size means the argument
      // was empty.
      if (out.size() == start) out.append("\"\"");
      pos = i + 1;
      return true;
    }
    if (c != '\\') {
      appendArgumentByte(out, static_cast<unsigned char>(c));
      continue;
    }
    // A backslash that ends the line leaves the loop and is reported as a missing closing quote.
    if (++i >= line.size()) break;
    switch (line[i]) {
      case '\\':
      case '"':
        appendArgumentByte(out, static_cast<unsigned char>(line[i]));
        break;
      case 'n':
        appendArgumentByte(out, '\n');
        break;
      case 'r':
        appendArgumentByte(out, '\r');
        break;
      case 't':
        appendArgumentByte(out, '\t');
        break;
      case 'a':
        appendArgumentByte(out, '\a');
        break;
      case 'b':
        appendArgumentByte(out, '\b');
        break;
      case 'x': {
        // A digit past the end of the line counts as invalid, like any other non-hexadecimal
        // character.
        const int high = i + 1 < line.size() ? hexValue(line[i + 1]) : -1;
        const int low = i + 2 < line.size() ? hexValue(line[i + 2]) : -1;
        if (high < 0 || low < 0) {
          error = "a \\x escape without two hexadecimal digits";
          return false;
        }
        // \x41 gives 4 * 16 + 1 = 65, written as A, while \x20 gives a space, which is written as
        // \x20 again.
        appendArgumentByte(out, static_cast<unsigned char>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        error = "an unknown escape \\" + std::string(1, line[i]);
        return false;
    }
  }
  error = "an argument without its closing quote";
  return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void RedisMonitorReader::onLine(std::string_view line, uint64_t number) {
  if (line.empty() || line == "OK") return;
  // "1339518083.107412 [0 127.0.0.1:60866] " then the arguments.
  size_t pos = 0;
  while (pos < line.size() && (isDigit(line[pos]) || line[pos] == '.')) ++pos;
  const std::string_view time = line.substr(0, pos);
  // pos is at most line.size(), so substr cannot throw; on a short line it returns less and the
  // comparison fails.
  bool ok = pos > 0 && line.substr(pos, 2) == " [";
  size_t dbEnd = pos + 2;
  while (ok && dbEnd < line.size() && isDigit(line[dbEnd])) ++dbEnd;
  // At least one digit and a space must follow the bracket. In the example above pos is 17 and
  // dbEnd goes from 19 to 20, so the database is "0".
  ok = ok && dbEnd > pos + 2 && dbEnd < line.size() && line[dbEnd] == ' ';
  // The bracket alone would not do: an IPv6 client has its own, followed by a colon.
  const size_t clientEnd = ok ? line.find("] \"", dbEnd) : std::string_view::npos;
  if (clientEnd == std::string_view::npos) {
    report(number, "not a MONITOR line (time stamp, [database client], arguments), skipped");
    return;
  }
  const std::string_view database = line.substr(pos + 2, dbEnd - pos - 2);
  command_.clear();
  std::string error;
  // Moves from the bracket to the first argument's opening quote.
  pos = clientEnd + 2;
  for (;;) {
    if (!readArgument(line, pos, command_, error)) {
      report(number, error + ", line skipped");
      return;
    }
    // The line must end right at a closing quote; after a trailing space readArgument finds no
    // quote and fails.
    if (pos == line.size()) break;
    if (line[pos] != ' ') {
      report(number, "text after an argument's closing quote, line skipped");
      return;
    }
    ++pos;
    command_.push_back(' ');
  }
  // The limit applies to the text as written, escapes included: the argument "a b" counts as 6
  // bytes.
  if (command_.size() > settings().maxStatementBytes) {
    reportTooLong(number, "command");
    return;
  }
  Record r;
  r.line = number;
  r.time = time;
  r.database = database;
  r.statement = command_;
  addRecord(r);
}

}  // namespace ov::logs
