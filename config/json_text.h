#pragma once

// JSON text output for the usage document: string escaping and the
// compact and indented layouts of a flat record holding an array of flat
// records.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov::config {

// The string in double quotes: \" \\ \n \r \t, other control characters and
// U+2028, U+2029 as \u00XX / \u2028 / \u2029 (lower-case hex), bytes that are
// not valid UTF-8 as \ufffd; <, > and & stay as they are.
std::string jsonString(std::string_view text);

// A record of string members, in order.
using JsonRecord = std::vector<std::pair<std::string, std::string>>;

// {"k":"v",...,"arrayName":[{...},...]} followed by a line feed; with
// indent, one member per line and two blanks per level.
std::string jsonDocument(const JsonRecord& head, const std::string& arrayName,
                         const std::vector<JsonRecord>& items, bool indent);

}  // namespace ov::config
