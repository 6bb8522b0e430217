#pragma once

// Rendering of JSON configuration values to the texts handed to options.

#include <string>

#include <nlohmann/json.hpp>

namespace ov::config {

// Deepest nesting of arrays and objects that a configuration file may use.
inline constexpr int kMaxJsonDepth = 1000;

// A string gives its content, true/false "true"/"false", a number its
// shortest floating-point text, null "<nil>", an array "[a b]", an object
// "map[k:v k2:v2]" with the names in ascending order.
std::string renderJsonValue(const nlohmann::json& value);

// Decodes one JSON document. Bytes that are not valid UTF-8 become U+FFFD.
// Fails on a byte-order mark, on nesting deeper than kMaxJsonDepth and on
// anything the JSON reader rejects.
bool decodeJson(std::string_view bytes, nlohmann::json& out, std::string& err);

}  // namespace ov::config
