/*
 * Turns INI text into a map of sections in a single pass, line by line. Three things carry over
 * between lines: the current section, the last top-level key, and whether that key had an empty
 * value and so opened a nested block.
 */
#include "config/ssm/ini_file.h"

#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

bool isIndented(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

}  // namespace

IniFile ParseIni(std::string_view text) {
  IniFile file;
  IniSection* section = nullptr;
  bool in_nested = false;  // inside the indented block of a key with no value
  std::string parent;      // that key
  while (!text.empty()) {
    const auto eol = text.find('\n');
    std::string_view raw = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    const std::string_view line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      in_nested = false;
      const auto close = line.find(']');
      // Map elements stay put when others are added, so the pointer remains valid.
      section = close == std::string_view::npos
                    ? nullptr
                    : &file[std::string(Trim(line.substr(1, close - 1)))];
      continue;
    }
    if (section == nullptr) continue;
    const auto eq = line.find('=');
    // Indentation is read from `raw`, since `line` is already trimmed.
    const bool nested = in_nested && isIndented(raw);
    if (eq == std::string_view::npos) continue;
    const std::string key = ToLower(Trim(line.substr(0, eq)));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (key.empty()) continue;
    if (nested) {
      (*section)[parent + "." + key] = std::string(value);
      continue;
    }
    // `s3 =` followed by an indented `region = x` gives "s3.region"; after `s3 = 1` the same line
    // gives "region".
    in_nested = value.empty();
    parent = key;
    (*section)[key] = std::string(value);
  }
  return file;
}

}  // namespace ov::config::ssm
