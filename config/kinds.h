#pragma once

// The framework's own value kinds: StringChoose (one word of a fixed set,
// each standing for a number), StringSlice (a comma-separated list) and
// Byte (one byte, as a character or a number).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/value.h"

namespace ov::config {

class StringChoose final : public Value {
 public:
  StringChoose(std::map<std::string, int64_t> options) : options_(std::move(options)) {}

  // The text must be one of the keys (exact, case-sensitive); otherwise
  // fails with "value not allowed" and keeps the choice.
  Status Set(std::string_view text) override;
  std::string String() const override { return choice_; }
  // The number of the current choice; 0 when there is none.
  int64_t Int() const;
  // Whether the current choice is the given word.
  bool Is(std::string_view text) const { return choice_ == text; }
  // The words it accepts, in ascending order.
  std::vector<std::string> Choices() const override {
    std::vector<std::string> out;
    for (const auto& [word, number] : options_) out.push_back(word);
    return out;
  }

 private:
  std::map<std::string, int64_t> options_;
  std::string choice_;
};

// A StringChoose over options, set to the default. A default outside the
// options is a mistake of the program and stops it.
std::unique_ptr<StringChoose> NewStringChooseMap(std::map<std::string, int64_t> options,
                                                 std::string_view def);

class StringSlice final : public Value {
 public:
  StringSlice() = default;
  StringSlice(std::vector<std::string> items) : items_(std::move(items)) {}

  // Splits at every comma and keeps the non-empty pieces unchanged; the
  // list is replaced even when it ends up empty, which fails with
  // "empty list".
  Status Set(std::string_view text) override;
  std::string String() const override;
  const std::vector<std::string>& Items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

class Byte final : public Value {
 public:
  Byte() = default;
  explicit Byte(uint8_t v) : value_(v) {}

  // One byte that is not a decimal digit stands for itself; anything else
  // is read as an unsigned 8-bit integer with base detection. A failure
  // keeps the stored byte.
  Status Set(std::string_view text) override;
  // The character of that code point in UTF-8 (two bytes from 128 on).
  std::string String() const override;
  uint8_t Get() const { return value_; }

 private:
  uint8_t value_ = 0;
};

}  // namespace ov::config
