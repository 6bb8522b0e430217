/*
 * Builds a JSON document by appending to one string: the members of a head record, then a named
 * array of records. The head and the items share the same member writer, and names and values
 * alike pass through jsonString, so every value comes out as a JSON string, numbers included.
 */
#include "config/json_text.h"

#include "config/utf8.h"

namespace ov::config {

std::string jsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    // The loop advances by d.size, so it relies on decodeRune reporting at least one byte, for
    // invalid input as well.
    const DecodedRune d = decodeRune(text, i);
    if (!d.valid) {
      out += "\\ufffd";
    } else if (d.rune == '"' || d.rune == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(d.rune));
    } else if (d.rune == '\n') {
      out += "\\n";
    } else if (d.rune == '\r') {
      out += "\\r";
    } else if (d.rune == '\t') {
      out += "\\t";
    } else if (d.rune < 0x20) {
      out += "\\u00";
      out.push_back(kHex[d.rune >> 4]);
      out.push_back(kHex[d.rune & 0xF]);
    } else if (d.rune == 0x2028) {
      out += "\\u2028";
    } else if (d.rune == 0x2029) {
      out += "\\u2029";
    } else {
      out.append(text.substr(i, d.size));
    }
    i += d.size;
  }
  out.push_back('"');
  return out;
}

namespace {

// Writes the members of rec at the given indent level (0 = compact).
void members(std::string& out, const JsonRecord& rec, bool indent, int level) {
  const std::string pad(static_cast<size_t>(2 * level), ' ');
  for (size_t i = 0; i < rec.size(); ++i) {
    if (i > 0) out += ',';
    if (indent) out += "\n" + pad;
    out += jsonString(rec[i].first);
    out += indent ? ": " : ":";
    out += jsonString(rec[i].second);
  }
}

void record(std::string& out, const JsonRecord& rec, bool indent, int level) {
  out += '{';
  members(out, rec, indent, level + 1);
  // An empty record stays {} on one line even when indenting.
  if (indent && !rec.empty()) out += "\n" + std::string(static_cast<size_t>(2 * level), ' ');
  out += '}';
}

}  // namespace

std::string jsonDocument(const JsonRecord& head, const std::string& arrayName,
                         const std::vector<JsonRecord>& items, bool indent) {
  std::string out = "{";
  members(out, head, indent, 1);
  // The array always follows, so only an empty head needs no comma; with no items either, the
  // compact form is {"name":[]}.
  if (!head.empty()) out += ',';
  if (indent) out += "\n  ";
  out += jsonString(arrayName);
  out += indent ? ": [" : ":[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    if (indent) out += "\n    ";
    record(out, items[i], indent, 2);
  }
  if (indent && !items.empty()) out += "\n  ";
  out += ']';
  if (indent) out += '\n';
  out += "}\n";
  return out;
}

}  // namespace ov::config
