/*
 * Trims and compares short texts and converts decimal durations to microseconds. The conversion
 * uses integers alone, so no binary floating-point error enters. The functions keep no state, and
 * a trimmed text is a view into the caller's.
 */
#include "logs/text.h"

namespace ov::logs {

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool equalsWord(std::string_view text, std::string_view lowerWord) {
  if (text.size() != lowerWord.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerWord[i]) return false;
  }
  return true;
}

bool microsecondsOf(std::string_view decimal, DurationUnit unit, int64_t& out) {
  const int shift = unit == DurationUnit::Seconds ? 6 : unit == DurationUnit::Milliseconds ? 3 : 0;
  const size_t dot = decimal.find('.');
  const std::string_view whole = decimal.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : decimal.substr(dot + 1);
  // Refuses "" and "." but lets "3." and ".5" through.
  if (whole.empty() && fraction.empty()) return false;
  // Digits enough for any 63-bit value; more are refused rather than wrapped.
  if (whole.size() > 18) return false;
  uint64_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // Checks even the digits beyond the unit's precision, so the steps below can use them unchecked.
  for (char c : fraction) {
    if (c < '0' || c > '9') return false;
  }
  // Shift the point by the unit's digits, taking them from the fraction.
  for (int i = 0; i < shift; ++i) {
    // Missing digits count as 0: in seconds "12" gives 12000000 and "0.000212" gives 212.
    const uint64_t digit = static_cast<size_t>(i) < fraction.size() ? static_cast<uint64_t>(fraction[i] - '0') : 0;
    // Tests value * 10 + digit against the limit without computing it, so nothing overflows.
    if (value > (uint64_t{INT64_MAX} - digit) / 10) return false;
    value = value * 10 + digit;
  }
  // The first dropped digit decides: "1.2345" ms becomes 1234, then 1235.
  if (static_cast<size_t>(shift) < fraction.size() && fraction[shift] >= '5') {
    if (value == uint64_t{INT64_MAX}) return false;
    ++value;
  }
  out = static_cast<int64_t>(value);
  return true;
}

}  // namespace ov::logs
