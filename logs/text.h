#pragma once

// Small text helpers the readers share.

#include <cstdint>
#include <string_view>

#include "logs/reader.h"

namespace ov::logs {

// Spaces, tabs, carriage returns and line feeds.
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimBlanks(std::string_view text);

// Removes prefix from the front of text when text starts with it.
inline bool skipPrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Whether text equals the lower-case word with A to Z taken as a to z.
bool equalsWord(std::string_view text, std::string_view lowerWord);

// A plain decimal number of the unit ("12", "0.000212", "3."; no sign, no
// exponent) as whole microseconds, rounded half up. False for anything
// else or a value past 63 bits.
bool microsecondsOf(std::string_view decimal, DurationUnit unit, int64_t& out);

}  // namespace ov::logs
