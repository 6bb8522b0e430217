/*
 * Turns one log record into the bytes of one output record, appended to the caller's buffer; text
 * already in that buffer is left alone.
 */
#include "tools/ov-query-records/record_writer.h"

#include <charconv>
#include <cstring>

namespace ov::records {

namespace {

void appendField(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.append(text);
  // Starts at the old end, so tabs and NULs of earlier records survive.
  for (size_t i = at; i < out.size(); ++i) {
    const char c = out[i];
    if (c == '\t' || c == '\n' || c == '\r' || c == '\0') out[i] = ' ';
  }
  out.push_back('\t');
}

void appendStatement(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.append(text);
  char* const end = out.data() + out.size();
  // Jumps from NUL to NUL; the terminator is added only afterwards, or it would be blanked too.
  for (char* p = out.data() + at; (p = static_cast<char*>(std::memchr(p, '\0', static_cast<size_t>(end - p))));)
    *p++ = ' ';
  out.push_back('\0');
}

}  // namespace

void appendRecord(std::string& out, const logs::Record& record) {
  if (record.statement.empty()) return;
  appendField(out, record.time);
  appendField(out, record.user);
  appendField(out, record.database);
  if (record.durationUs != logs::kNoDuration) {
    // Enough for any 64-bit integer, which takes at most 20 characters with its sign.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, record.durationUs).ptr;
    out.append(digits, end);
  }
  out.push_back('\t');
  appendStatement(out, record.statement);
}

}  // namespace ov::records
