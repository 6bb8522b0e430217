/*
 * Renders the command tables as one Markdown table and puts it between two markers in a document.
 * Each row delivered by forEachRow becomes a line of text, with its cells made by the helpers for
 * bounds, positions and notes; the lines are then sorted by name. Whatever comes out of an
 * unordered map is sorted as well, so equal rows give equal text and the result can be compared
 * with a stored copy.
 */
#include "digest/redis/command_table_doc.h"

#include <algorithm>
#include <vector>

#include "digest/redis/command_table.h"

namespace ov::redis {
namespace {

// The unlimited case is tested first, as the limit would otherwise be printed as the number
// 4294967295. Bounds of 2 and 5 give "2 to 5", and 1 and 1 give "1".
std::string argumentBounds(const redisCmdType& cmd) {
  if (cmd.maxArgs == kNoArgLimit) return std::to_string(cmd.minArgs) + " or more";
  if (cmd.minArgs == cmd.maxArgs) return std::to_string(cmd.minArgs);
  return std::to_string(cmd.minArgs) + " to " + std::to_string(cmd.maxArgs);
}

std::string keptPositions(const redisCmdType& cmd) {
  // Has to precede the next test, since front() on an empty span is undefined.
  if (cmd.digest.empty()) return "none";
  if (cmd.digest.front() == -1) return "all";
  std::string out;
  for (int position : cmd.digest) {
    if (!out.empty()) out += ", ";
    out += std::to_string(position);
  }
  return out;
}

// With ownRowsOnly a group gets a short remark, since its subcommands are listed as rows;
// otherwise their names are written out.
std::string notes(const redisCmdType& cmd, bool ownRowsOnly) {
  std::string out;
  if (cmd.subCmd != nullptr && !ownRowsOnly) {
    std::vector<std::string_view> names;
    bool anyWord = false;
    for (const auto& [name, one] : *cmd.subCmd) {
      // The empty name stands for the fallback and is told in words, not listed as a subcommand.
      if (name.empty()) {
        anyWord = true;
      } else {
        names.push_back(name);
      }
    }
    // The map yields its names in no fixed order; unsorted, the text could differ between builds
    // with no row changed.
    std::sort(names.begin(), names.end());
    out += "subcommands";
    for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? " " : ", ") + ("`" + std::string(names[i]) + "`");
    if (anyWord) out += "; any other word is the first argument";
  } else if (cmd.subCmd != nullptr) {
    out += "subcommands in rows of their own";
  }
  if (cmd.valueOptions != nullptr) {
    if (!out.empty()) out += "; ";
    out += "from argument " + std::to_string(cmd.valueOptions->from) + " on, ";
    for (size_t i = 0; i < cmd.valueOptions->words.size(); ++i) {
      const OptionWord& option = cmd.valueOptions->words[i];
      // The last of several options is joined with "and", those before it with commas; for
      // MIGRATE, with two options, only the "and" appears.
      if (i > 0) out += i + 1 == cmd.valueOptions->words.size() ? " and " : ", ";
      out += "the " + std::to_string(option.count) + " word" + (option.count == 1 ? "" : "s") + " after `" +
             std::string(option.word) + "`";
    }
    out += " are written as `?`";
  }
  return out;
}

}  // namespace

std::string commandTableMarkdown() {
  struct Line {
    std::string name;
    std::string text;
  };
  std::vector<Line> lines;
  forEachRow([&](const TableRow& row) {
    const redisCmdType& cmd = *row.record;
    // A command whose subcommands all have rows of their own has no bounds
    // of its own to show.
    const bool group = !row.classic && cmd.subCmd != nullptr;
    std::string text = "| `" + std::string(row.name) + "` | " + (row.classic ? "classic, current" : "current") +
                       " | " + (group ? "" : argumentBounds(cmd)) + " | " + (group ? "" : keptPositions(cmd)) +
                       " | " + notes(cmd, group) + " |\n";
    lines.push_back({std::string(row.name), std::move(text)});
  });
  // Compares names and not the finished text: there a backquote follows "acl" where "acl cat" has
  // a space, and the space sorts lower, so the subcommands would come before their group.
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.name < b.name; });
  std::string out = "| Command | Tables | Arguments | Kept positions | Notes |\n|---|---|---|---|---|\n";
  for (const Line& line : lines) out += line.text;
  return out;
}

std::optional<std::string> withCommandTable(std::string_view document) {
  const size_t begin = document.find(kDocTableBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  // Searching from behind the begin marker means that an end marker placed before it does not
  // count.
  const size_t tableAt = begin + kDocTableBegin.size();
  const size_t end = document.find(kDocTableEnd, tableAt);
  if (end == std::string_view::npos) return std::nullopt;
  // Both markers are kept, so the result can be passed in again.
  std::string out(document.substr(0, tableAt));
  out += commandTableMarkdown();
  out += document.substr(end);
  return out;
}

}  // namespace ov::redis
