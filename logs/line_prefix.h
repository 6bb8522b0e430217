#pragma once

// A PostgreSQL log_line_prefix, compiled to read the prefix of a stderr
// log line: literal text must match as written; %m and %t (and %s) read a
// time stamp with and without milliseconds, %n an epoch time stamp, %p,
// %P, %l and %x digits, %c a session ID, %e a SQLSTATE; the text escapes
// (%u, %d, %a, %h, %r, %b, %i, %v, %Q) read up to the literal text that
// follows them, or up to the next space when none does. Padding (%-10u,
// %5p) is allowed and trimmed. %q ends the prefix of the lines of
// processes without a session; %% is a percent sign; other escapes write
// nothing, as in the server.

#include <string>
#include <string_view>
#include <vector>

namespace ov::logs {

class LinePrefix {
 public:
  // What a matched prefix says; views into the line.
  struct Match {
    std::string_view time;
    std::string_view user;
    std::string_view database;
    size_t end = 0;  // where the prefix ends
  };

  explicit LinePrefix(std::string_view prefix);

  bool match(std::string_view line, Match& out) const;

 private:
  struct Item {
    char escape;        // 0 for literal text
    bool padded;
    bool padRight;      // "%-10u": spaces after the value
    std::string text;   // the literal text
  };

  // Matches items [from, to) at pos.
  bool matchItems(std::string_view line, size_t from, size_t to, size_t& pos, Match& out) const;
  bool matchEscape(std::string_view line, size_t index, size_t to, size_t& pos, Match& out) const;

  std::vector<Item> items_;
  size_t sessionEnd_;  // the item %q stood before; items_.size() when there is none
};

}  // namespace ov::logs
