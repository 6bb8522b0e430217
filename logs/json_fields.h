#pragma once

// The members of a one-line JSON object that a reader wants, read without
// building the document: only the top-level members named are kept, as
// texts (a string as it is, a number or true/false as written, null as
// absent). Nesting costs no stack, so no input can exhaust it.

#include <string>
#include <string_view>
#include <vector>

namespace ov::logs {

class JsonFields {
 public:
  // The keys wanted, by index; an empty key is never found.
  explicit JsonFields(std::vector<std::string> keys);

  // Reads one JSON object. False with error set when the text is not one
  // object, or a wanted member holds an object or an array.
  bool parse(std::string_view text, std::string& error);

  bool has(size_t key) const { return present_[key]; }
  const std::string& value(size_t key) const { return values_[key]; }

 private:
  struct Sax;

  std::vector<std::string> keys_;
  std::vector<std::string> values_;
  std::vector<char> present_;
};

}  // namespace ov::logs
