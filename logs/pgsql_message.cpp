/*
 * Strips an optional duration, then takes the text after "statement: ", or after the first ": " of
 * an "execute" message, without copying it.
 */
#include "logs/pgsql_message.h"

#include "logs/record.h"
#include "logs/text.h"

namespace ov::logs {

// On false, out.text keeps its old value and out.durationUs may have changed, so callers must not
// use out.
bool pgsqlStatementOf(std::string_view message, PgsqlStatement& out) {
  out.durationUs = kNoDuration;
  if (skipPrefix(message, "duration: ")) {
    const size_t end = message.find(" ms");
    if (end == std::string_view::npos || !microsecondsOf(message.substr(0, end), DurationUnit::Milliseconds, out.durationUs))
      return false;
    message.remove_prefix(end + 3);
    while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
  }
  if (skipPrefix(message, "statement: ")) {
    out.text = message;
    return true;
  }
  // "execute S_1: ...", "execute <unnamed>: ...", "execute fetch from S_1/C_2: ...".
  if (skipPrefix(message, "execute ")) {
    const size_t colon = message.find(": ");
    if (colon == std::string_view::npos) return false;
    out.text = message.substr(colon + 2);
    return true;
  }
  return false;
}

}  // namespace ov::logs
