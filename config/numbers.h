#pragma once

// Text to number conversions of the option value kinds, and the text form
// of 64-bit floating-point values.

#include <cstdint>
#include <string>
#include <string_view>

namespace ov::config {

enum class NumError { None, Syntax, Range };

template <class T>
struct Parsed {
  T value{};
  NumError error = NumError::None;
};

// "1", "t", "T", "TRUE", "true", "True" and their false counterparts.
Parsed<bool> parseBool(std::string_view s);

// Unsigned integer of at most bitSize bits (1..64) with base detection:
// 0x/0X hexadecimal, 0o/0O or a bare leading 0 octal, 0b/0B binary, else
// decimal; single underscores may separate digits (and follow a prefix).
// After a range error the value is the largest of the range; after a
// syntax error it is 0.
Parsed<uint64_t> parseUint(std::string_view s, unsigned bitSize = 64);

// Signed 64-bit integer: an optional sign, then as parseUint. After a range
// error the value is the extreme of the range with the input's sign.
Parsed<int64_t> parseInt(std::string_view s);

// Decimal or hexadecimal (0x mantissa with a p exponent) floating-point
// text, or inf, infinity, nan in any letter case. After a range error the
// value is an infinity with the input's sign.
Parsed<double> parseFloat(std::string_view s);

// Shortest text that reads back exactly; exponent form (1e+06, 1e-05) when
// the decimal exponent is below -4 or at least 6; +Inf, -Inf, NaN.
std::string formatFloat(double v);

// Whether the underscores in s (sign and base prefix included) only ever
// separate digits.
bool underscoresOk(std::string_view s);

}  // namespace ov::config
