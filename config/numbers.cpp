/*
 * Turns option text into booleans, integers and floating-point values, and prints the latter.
 * Errors come back in the Parsed result beside a value, not as exceptions. parseInt strips the
 * sign, leaves prefixes, digits and underscores to parseUint, and then checks the magnitude
 * against the signed range. parseFloat deals with the special words first, has underscoresOk judge
 * the separators, lets cleanFloatText check the grammar and drop them, and passes only the
 * resulting text to strtod.
 */
#include "config/numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ov::config {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'f'); }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

bool underscoresOk(std::string_view s) {
  // Holds the kind of the last character: ^ for the start, 0 for a digit or base prefix, _ for an
  // underscore, ! for anything else. An underscore needs 0 before it, and nothing but a digit may
  // follow it.
  char saw = '^';
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    // The prefix counts as a digit, which is why 0x_1f passes while _1 does not.
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if (isDigit(s[i]) || (hex && isHexDigit(s[i]))) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

Parsed<bool> parseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True")
    return {true, NumError::None};
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False")
    return {false, NumError::None};
  return {false, NumError::Syntax};
}

Parsed<uint64_t> parseUint(std::string_view s, unsigned bitSize) {
  if (s.empty()) return {0, NumError::Syntax};
  // The prefix is cut from s below, but the underscore check needs it: 0_7 is valid, whereas the
  // remaining _7 alone would be refused.
  const std::string_view whole = s;
  uint64_t base = 10;
  if (s[0] == '0') {
    // A prefix needs at least one character after it. A bare 0x falls to the octal branch, where x
    // is no octal digit and gives a syntax error; a bare 0 leaves no digits and gives 0.
    if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  // Shifting a 64-bit value by 64 is undefined, so the full width is handled apart.
  const uint64_t maxVal =
      bitSize >= 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bitSize) - 1;
  // The smallest n whose product with base no longer fits 64 bits; for base 16 it is 2^60. Testing
  // n against it before multiplying catches the overflow that the product itself would hide.
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / base + 1;
  uint64_t n = 0;
  bool underscores = false;
  for (char c : s) {
    uint64_t d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (isDigit(c)) {
      d = static_cast<uint64_t>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      // Letters up to z get a value from 10 to 35, and the comparison with base then refuses those
      // that are too large.
      d = static_cast<uint64_t>(lower(c) - 'a' + 10);
    } else {
      return {0, NumError::Syntax};
    }
    if (d >= base) return {0, NumError::Syntax};
    if (n >= cutoff) return {maxVal, NumError::Range};
    n *= base;
    const uint64_t n1 = n + d;
    // The first test catches a wrapped addition: for 18446744073709551616 the product ends in 610
    // and adding 6 gives 0. The second applies the narrower limit, as for 256 with 8 bits.
    if (n1 < n || n1 > maxVal) return {maxVal, NumError::Range};
    n = n1;
  }
  if (underscores && !underscoresOk(whole)) return {0, NumError::Syntax};
  return {n, NumError::None};
}

Parsed<int64_t> parseInt(std::string_view s) {
  if (s.empty()) return {0, NumError::Syntax};
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // parseUint accepts no sign, so a second one, as in +-1, ends as a syntax error here.
  Parsed<uint64_t> u = parseUint(s, 64);
  if (u.error == NumError::Syntax) return {0, NumError::Syntax};
  if (u.error == NumError::Range) return {neg ? kMin : kMax, NumError::Range};
  // 2^63 is one more than the largest positive value and exactly the magnitude of the smallest
  // negative one, hence >= for positive input and > for negative.
  constexpr uint64_t cutoff = uint64_t{1} << 63;
  if (!neg && u.value >= cutoff) return {kMax, NumError::Range};
  if (neg && u.value > cutoff) return {kMin, NumError::Range};
  // Negating in unsigned arithmetic avoids signed overflow for 2^63, which maps to the minimum.
  if (neg) return {static_cast<int64_t>(0 - u.value), NumError::None};
  return {static_cast<int64_t>(u.value), NumError::None};
}

namespace {

// Checks the syntax of an unsigned finite float text and returns it without
// underscores, or an empty text when it is malformed.
std::string cleanFloatText(std::string_view s) {
  std::string out;
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && lower(s[1]) == 'x') {
    hex = true;
    out += "0x";
    i = 2;
  }
  bool digits = false, dot = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    // Their positions have been checked by underscoresOk before the call, so they can simply be
    // dropped.
    if (c == '_') continue;
    if (c == '.') {
      if (dot) return {};
      dot = true;
    } else if (hex ? isHexDigit(c) : isDigit(c)) {
      digits = true;
    } else {
      break;
    }
    out.push_back(c);
  }
  // Refuses texts such as a lone dot or e5, which have no mantissa digit.
  if (!digits) return {};
  // In hexadecimal text e is a digit, so the exponent needs another letter. Its own digits are
  // decimal in both forms.
  const char expChar = hex ? 'p' : 'e';
  if (i < s.size() && lower(s[i]) == expChar) {
    out.push_back(expChar);
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.push_back(s[i++]);
    bool expDigits = false;
    for (; i < s.size() && (isDigit(s[i]) || s[i] == '_'); ++i) {
      if (s[i] == '_') continue;
      expDigits = true;
      out.push_back(s[i]);
    }
    if (!expDigits) return {};
  } else if (hex) {
    return {};  // a hexadecimal mantissa needs its binary exponent
  }
  // Anything left over makes the text malformed, such as the a in 12a.
  if (i != s.size()) return {};
  return out;
}

}  // namespace

Parsed<double> parseFloat(std::string_view s) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (s.empty()) return {0, NumError::Syntax};
  // Compared before the sign is removed, so nan takes no sign: +nan reaches cleanFloatText and
  // fails for want of digits.
  if (equalsIgnoreCase(s, "nan")) return {std::numeric_limits<double>::quiet_NaN(), NumError::None};
  bool neg = false;
  std::string_view body = s;
  if (body[0] == '+' || body[0] == '-') {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equalsIgnoreCase(body, "inf") || equalsIgnoreCase(body, "infinity"))
    return {neg ? -kInf : kInf, NumError::None};
  if (s.find('_') != std::string_view::npos && !underscoresOk(s)) return {0, NumError::Syntax};
  std::string clean = cleanFloatText(body);
  if (clean.empty()) return {0, NumError::Syntax};
  if (neg) clean.insert(clean.begin(), '-');
  // strtod sets errno on failure but does not clear it, so an older ERANGE would be mistaken for
  // this call's.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(clean.c_str(), &end);
  if (end != clean.c_str() + clean.size()) return {0, NumError::Syntax};
  // ERANGE may also report a result too small to represent. Only overflow is an error; 1e-400
  // gives 0 without one.
  if (errno == ERANGE && std::isinf(v)) return {v, NumError::Range};
  return {v, NumError::None};
}

std::string formatFloat(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string text(buf, sci.ptr);
  const size_t e = text.find('e');
  int exp = 0;
  // from_chars accepts a minus sign but no plus, so a plus is skipped.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exp);
  if (exp < -4 || exp >= 6) return text;
  // The exponent is now between -4 and 5, which keeps the fixed form short enough for the buffer;
  // 2.048e+03 becomes 2048.
  auto fixed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

}  // namespace ov::config
