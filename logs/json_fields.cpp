/*
 * Picks a fixed list of top-level members out of a JSON object without building a document tree.
 * JsonFields::parse empties the slots and lets the parser drive Sax, whose key callback selects a
 * slot and whose value callbacks fill it with text. Nested containers are passed over by counting
 * depth, except that one held by a wanted member stops the parse with an error.
 */
#include "logs/json_fields.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace ov::logs {

// Follows the parse, keeping the wanted members at depth 1.
struct JsonFields::Sax {
  using json = nlohmann::json;

  JsonFields& fields;
  std::string& error;
  size_t depth = 0;
  size_t wanted = SIZE_MAX;  // the wanted key whose value comes next, at depth 1

  bool value(std::string_view text, bool present = true) {
    if (depth == 0) return notAnObject();
    if (depth == 1 && wanted != SIZE_MAX) {
      fields.values_[wanted] = text;
      fields.present_[wanted] = present;
    }
    return true;
  }
  bool notAnObject() {
    error = "not a JSON object";
    return false;
  }
  template <class Int>
  bool integer(Int v) {
    // The longest 64-bit value takes 20 characters, sign included, so to_chars cannot run out of
    // room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    return value(std::string_view(digits, static_cast<size_t>(end - digits)));
  }
  bool open(bool array, const char* what) {
    if (depth == 0 && array) return notAnObject();
    if (depth == 1 && wanted != SIZE_MAX) {
      error = "the member \"" + fields.keys_[wanted] + "\" holds " + what + ", not a text";
      return false;
    }
    ++depth;
    return true;
  }

  // Leaves an empty text with present 0, the same as a missing member; an empty string sets
  // present to 1.
  bool null() { return value("", false); }
  bool boolean(bool v) { return value(v ? "true" : "false"); }
  bool number_integer(json::number_integer_t v) { return integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return integer(v); }
  bool number_float(json::number_float_t, const std::string& raw) { return value(raw); }
  bool string(std::string& v) { return value(v); }
  bool binary(json::binary_t&) { return value(""); }
  bool start_object(std::size_t) { return open(false, "an object"); }
  bool end_object() {
    --depth;
    return true;
  }
  bool start_array(std::size_t) { return open(true, "an array"); }
  bool end_array() {
    --depth;
    return true;
  }
  bool key(std::string& k) {
    wanted = SIZE_MAX;
    // Keys below the top level never select a slot: with id wanted, {"a":{"id":1}} fills nothing.
    if (depth != 1) return true;
    for (size_t i = 0; i < fields.keys_.size(); ++i) {
      if (!fields.keys_[i].empty() && fields.keys_[i] == k) wanted = i;
    }
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const json::exception&) {
    if (error.empty()) error = "invalid JSON at byte " + std::to_string(position);
    return false;
  }
};

JsonFields::JsonFields(std::vector<std::string> keys)
    : keys_(std::move(keys)), values_(keys_.size()), present_(keys_.size(), 0) {}

bool JsonFields::parse(std::string_view text, std::string& error) {
  for (size_t i = 0; i < keys_.size(); ++i) {
    values_[i].clear();
    present_[i] = 0;
  }
  error.clear();
  Sax sax{*this, error};
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &sax);
  if (!ok && error.empty()) error = "invalid JSON";
  // After a failure the slots may hold members read before it, so use them only when this is true.
  return ok;
}

}  // namespace ov::logs
