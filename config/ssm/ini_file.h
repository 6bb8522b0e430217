#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ov::config::ssm {

// Key/value pairs of one section; keys in lower case.
using IniSection = std::map<std::string, std::string>;
// Sections by their name (trimmed, letter case kept).
using IniFile = std::map<std::string, IniSection>;

// Parses the INI dialect of the AWS shared credentials and config files:
// "[section]" headers, "key = value" lines, whole-line comments starting
// with '#' or ';'. Indented lines after a key with an empty value are that
// key's nested settings: they are stored as "key.nested" (both parts lower
// case), never as top-level keys. A section that
// appears twice is merged, later keys winning. Lines that fit none of these
// forms are ignored.
IniFile ParseIni(std::string_view text);

}  // namespace ov::config::ssm
