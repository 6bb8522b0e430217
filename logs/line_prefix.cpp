/*
 * Compiles a prefix format into a list of items, runs of literal text and single escapes, then
 * reads log lines against that list from left to right. The constructor builds the items and notes
 * where %q stood; match() walks the items before that point and then those after it, with
 * matchItems() comparing literals and matchEscape() measuring escapes. One position, passed by
 * reference, carries the progress through these calls. The length helpers return 0 when the text
 * at that position does not have the shape they look for.
 */
#include "logs/line_prefix.h"

#include <cstring>

namespace ov::logs {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The length of a run at pos of bytes that pass test.
template <class Test>
size_t runOf(std::string_view line, size_t pos, Test test) {
  size_t end = pos;
  while (end < line.size() && test(line[end])) ++end;
  return end - pos;
}

// "2024-03-01 10:00:00", then ".123" with milliseconds, then " ZONE".
size_t timeStampLength(std::string_view line, size_t pos, bool millis) {
  static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
  size_t i = pos;
  for (const char* s = kShape; *s != '\0'; ++s, ++i) {
    if (i >= line.size()) return 0;
    if (*s == 'd' ? !isDigit(line[i]) : line[i] != *s) return 0;
  }
  if (millis) {
    if (i + 4 > line.size() || line[i] != '.' || !isDigit(line[i + 1]) || !isDigit(line[i + 2]) ||
        !isDigit(line[i + 3]))
      return 0;
    i += 4;
  }
  if (i >= line.size() || line[i] != ' ') return 0;
  const size_t zone = runOf(line, i + 1, [](char c) { return c != ' '; });
  if (zone == 0) return 0;
  // The zone counts as part of the stamp: "2024-03-01 10:00:00.123 UTC" gives 19 + 4 + 1 + 3 = 27.
  return i + 1 + zone - pos;
}

size_t epochLength(std::string_view line, size_t pos) {
  const size_t whole = runOf(line, pos, isDigit);
  if (whole == 0 || pos + whole + 4 > line.size() || line[pos + whole] != '.') return 0;
  const size_t millis = runOf(line, pos + whole + 1, isDigit);
  // The run is counted to its end, so a fourth digit is no match: "1709287200.123" gives 10 + 4 =
  // 14, "1709287200.1234" gives 0.
  return millis == 3 ? whole + 4 : 0;
}

size_t sessionIdLength(std::string_view line, size_t pos) {
  const size_t first = runOf(line, pos, isHex);
  if (first == 0 || pos + first >= line.size() || line[pos + first] != '.') return 0;
  const size_t second = runOf(line, pos + first + 1, isHex);
  return second == 0 ? 0 : first + 1 + second;
}

}  // namespace

LinePrefix::LinePrefix(std::string_view prefix) {
  sessionEnd_ = SIZE_MAX;
  const auto literal = [&](std::string_view text) {
    // Neighbouring literals are joined because matchEscape() looks only at the one item after an
    // escape to find where a text ends. Text right after %q starts a new item, or it would be
    // required of lines without a session too.
    if (!items_.empty() && items_.back().escape == 0 && items_.size() != sessionEnd_) {
      items_.back().text.append(text);
    } else {
      items_.push_back(Item{0, false, false, std::string(text)});
    }
  };
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (prefix[i] != '%') {
      literal(prefix.substr(i, 1));
      continue;
    }
    if (++i >= prefix.size()) break;  // a lone % at the end writes nothing
    const bool padRight = prefix[i] == '-';
    if (padRight) ++i;
    // The width itself is not kept, only that there was one: "%-10u" becomes an item for u with
    // padded and padRight set.
    const size_t width = runOf(prefix, i, isDigit);
    i += width;
    if (i >= prefix.size()) break;
    const char escape = prefix[i];
    if (escape == '%') {
      literal("%");
    } else if (escape == 'q') {
      // Only the first %q counts; SIZE_MAX means that none has been seen yet.
      if (sessionEnd_ == SIZE_MAX) sessionEnd_ = items_.size();
    } else if (escape != '\0' && std::strchr("mtsnpPlxceudahrbivQ", escape) != nullptr) {
      items_.push_back(Item{escape, padRight || width > 0, padRight, {}});
    }
  }
  if (sessionEnd_ == SIZE_MAX) sessionEnd_ = items_.size();
}

bool LinePrefix::matchEscape(std::string_view line, size_t index, size_t to, size_t& pos, Match& out) const {
  const Item& item = items_[index];
  if (item.padded) pos += runOf(line, pos, [](char c) { return c == ' '; });
  size_t length = 0;
  bool fixed = true;
  switch (item.escape) {
    case 'm':
      length = timeStampLength(line, pos, true);
      break;
    case 't':
    case 's':
      length = timeStampLength(line, pos, false);
      break;
    case 'n':
      length = epochLength(line, pos);
      break;
    case 'c':
      length = sessionIdLength(line, pos);
      break;
    case 'p':
    case 'l':
    case 'x':
      length = runOf(line, pos, isDigit);
      if (length == 0) return false;
      break;
    case 'P':
      length = runOf(line, pos, isDigit);
      break;
    case 'e':
      length = runOf(line, pos, [](char c) { return isDigit(c) || (c >= 'A' && c <= 'Z'); });
      if (length != 5) return false;
      break;
    default: {
      // Text: up to the literal that follows, or up to the next space.
      fixed = false;
      // A literal at or beyond "to" does not count: an escape just before %q must not depend on
      // text that lines without a session lack.
      const bool literalNext = index + 1 < to && items_[index + 1].escape == 0;
      const size_t end = literalNext ? line.find(items_[index + 1].text, pos) : line.find(' ', pos);
      if (literalNext && end == std::string_view::npos) return false;
      length = (end == std::string_view::npos ? line.size() : end) - pos;
    }
  }
  if (fixed && length == 0 && item.escape != 'P') return false;
  std::string_view value = line.substr(pos, length);
  pos += length;
  if (item.padded) {
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (item.padRight && fixed) {
      // Spaces after the value, short of those the next literal starts with.
      size_t spaces = runOf(line, pos, [](char c) { return c == ' '; });
      if (index + 1 < to && items_[index + 1].escape == 0) {
        const std::string& next = items_[index + 1].text;
        // With "%-8p [" the line "1234     [" has five spaces after the value; the literal owns
        // one, so four are skipped and " [" still matches.
        const size_t own = runOf(next, 0, [](char c) { return c == ' '; });
        spaces = spaces > own ? spaces - own : 0;
      }
      pos += spaces;
    }
  }
  switch (item.escape) {
    case 'm':
      out.time = value;
      break;
    case 'n':
    case 't':
      // %m wins over %t and %n wherever it stands in the prefix, and between those two the first
      // one read is kept.
      if (out.time.empty()) out.time = value;
      break;
    case 'u':
      out.user = value;
      break;
    case 'd':
      out.database = value;
      break;
    default:
      break;
  }
  return true;
}

bool LinePrefix::matchItems(std::string_view line, size_t from, size_t to, size_t& pos, Match& out) const {
  for (size_t i = from; i < to; ++i) {
    const Item& item = items_[i];
    if (item.escape == 0) {
      // substr() stops at the end of the line, so a line that is too short compares unequal.
      if (line.substr(pos, item.text.size()) != item.text) return false;
      pos += item.text.size();
    } else if (!matchEscape(line, i, to, pos, out)) {
      return false;
    }
  }
  return true;
}

bool LinePrefix::match(std::string_view line, Match& out) const {
  out = Match{};
  size_t pos = 0;
  if (!matchItems(line, 0, sessionEnd_, pos, out)) return false;
  const size_t sessionPart = pos;
  // The second half works on a copy, since a failed match may already have set some fields. For
  // "[%p] %q%u@%d " and the line "[77] LOG:  checkpoint starting" no "@" is found, so the copy is
  // dropped and the prefix ends at 5.
  Match session = out;
  if (matchItems(line, sessionEnd_, items_.size(), pos, session)) {
    out = session;
  } else {
    pos = sessionPart;  // a process without a session stops at %q
  }
  out.end = pos;
  return true;
}

}  // namespace ov::logs
