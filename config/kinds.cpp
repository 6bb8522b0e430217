#include "config/kinds.h"

#include "config/numbers.h"
#include "config/quote.h"
#include "config/utf8.h"

namespace ov::config {

Status StringChoose::Set(std::string_view text) {
  auto it = options_.find(std::string(text));
  if (it == options_.end()) return fail("value not allowed");
  choice_ = it->first;
  return std::nullopt;
}

int64_t StringChoose::Int() const {
  auto it = options_.find(choice_);
  return it == options_.end() ? 0 : it->second;
}

std::unique_ptr<StringChoose> NewStringChooseMap(std::map<std::string, int64_t> options,
                                                 std::string_view def) {
  auto choose = std::make_unique<StringChoose>(std::move(options));
  if (choose->Set(def)) fatalError("Invalid StringChoose map default option [" + std::string(def) + "]");
  return choose;
}

namespace {

// Calls fn with each non-empty piece of text between commas.
template <typename Fn>
void forEachCommaPiece(std::string_view text, Fn fn) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    if (comma > start) fn(text.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace

Status StringSlice::Set(std::string_view text) {
  // The list is replaced whatever the outcome, so the old one goes first,
  // and the new one is sized once: a list read from a file can hold
  // millions of items, and two of them at a time, or a vector growing by
  // doubling, would take several times the memory of one.
  std::vector<std::string>().swap(items_);
  size_t count = 0;
  forEachCommaPiece(text, [&count](std::string_view) { ++count; });
  items_.reserve(count);
  forEachCommaPiece(text, [this](std::string_view piece) { items_.emplace_back(piece); });
  if (items_.empty()) return fail("empty list");
  return std::nullopt;
}

std::string StringSlice::String() const {
  std::string out;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += items_[i];
  }
  return out;
}

Status Byte::Set(std::string_view text) {
  if (text.size() == 1 && !(text[0] >= '0' && text[0] <= '9')) {
    value_ = static_cast<uint8_t>(text[0]);
    return std::nullopt;
  }
  auto p = parseUint(text, 8);
  switch (p.error) {
    case NumError::None:
      value_ = static_cast<uint8_t>(p.value);
      return std::nullopt;
    case NumError::Syntax:
      return fail("parsing " + quote(text) + ": invalid syntax");
    case NumError::Range:
      return fail("parsing " + quote(text) + ": value out of range");
  }
  return std::nullopt;
}

std::string Byte::String() const {
  std::string out;
  appendRune(out, value_);
  return out;
}

}  // namespace ov::config
