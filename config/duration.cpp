/*
 * Turns duration texts into a count of nanoseconds and back. Parsing consumes a view from the
 * left, one number and one unit per round, adds up unsigned magnitudes and applies the sign last.
 * Formatting takes digits off the low end of the magnitude and inserts each piece at the front, so
 * the text grows from right to left.
 */
#include "config/duration.h"

#include <cstdint>
#include <limits>

namespace ov::config {

namespace {

constexpr uint64_t kNs = 1, kUs = 1000 * kNs, kMs = 1000 * kUs, kSec = 1000 * kMs,
                   kMin = 60 * kSec, kHour = 60 * kMin;
// 2^63 is the magnitude of the smallest int64_t and one more than the largest, so it is admitted
// until the sign decides.
constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

uint64_t unitValue(std::string_view u) {
  if (u == "ns") return kNs;
  if (u == "us" || u == "\xC2\xB5s" || u == "\xCE\xBCs") return kUs;
  if (u == "ms") return kMs;
  if (u == "s") return kSec;
  if (u == "m") return kMin;
  if (u == "h") return kHour;
  return 0;
}

// Leading decimal digits of s as a number; false on overflow.
bool leadingInt(std::string_view& s, uint64_t& v) {
  v = 0;
  size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    // Tested before multiplying: from the limit 922337203685477580 the next step gives at most
    // 9223372036854775809, which still fits 64 unsigned bits.
    if (v > (kMaxMagnitude - 1) / 10) return false;
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
    if (v > kMaxMagnitude) return false;
  }
  s.remove_prefix(i);
  return true;
}

// Leading digits of a fraction: their value and the power of ten they are
// scaled by; digits past the precision of 64 bits are dropped.
void leadingFraction(std::string_view& s, uint64_t& x, double& scale) {
  x = 0;
  scale = 1;
  bool overflow = false;
  size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    // Surplus digits are still consumed, or the unit scan would meet a digit and fail.
    if (overflow) continue;
    if (x > (std::numeric_limits<int64_t>::max() - 9) / 10) {
      overflow = true;
      continue;
    }
    x = x * 10 + static_cast<uint64_t>(s[i] - '0');
    scale *= 10;
  }
  s.remove_prefix(i);
}

}  // namespace

Parsed<Duration> parseDuration(std::string_view s) {
  const Parsed<Duration> bad{Duration(0), NumError::Syntax};
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return {Duration(0), NumError::None};
  if (s.empty()) return bad;
  uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || isDigit(s[0]))) return bad;
    const size_t before = s.size();
    uint64_t v = 0;
    if (!leadingInt(s, v)) return bad;
    // A change in length shows that digits were read, which a value of 0 could not: .5h and 1.h
    // pass, .h fails.
    const bool pre = s.size() != before;
    uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      const size_t fracBefore = s.size();
      leadingFraction(s, f, scale);
      post = s.size() != fracBefore;
    }
    if (!pre && !post) return bad;
    // The unit runs to the next digit or dot, so a later sign joins it: 1h-30m yields the unknown
    // unit h-.
    size_t i = 0;
    while (i < s.size() && s[i] != '.' && !isDigit(s[i])) ++i;
    if (i == 0) return bad;  // a number needs its unit
    const uint64_t unit = unitValue(s.substr(0, i));
    if (unit == 0) return bad;
    s.remove_prefix(i);
    if (v > kMaxMagnitude / unit) return bad;
    v *= unit;
    if (f > 0) {
      // For 1.5h, f is 5 and scale 10, which adds 5 * 360000000000 ns, or 30 minutes; the cast
      // drops any part below a nanosecond.
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > kMaxMagnitude) return bad;
    }
    total += v;
    if (total > kMaxMagnitude) return bad;
  }
  if (neg) return {Duration(static_cast<int64_t>(0 - total)), NumError::None};
  if (total > kMaxMagnitude - 1) return bad;
  return {Duration(static_cast<int64_t>(total)), NumError::None};
}

namespace {

// Writes v / 10^prec with its fraction, trailing zeros and a bare dot
// dropped, in front of the text already in buf (which fills from the end).
void prependFraction(std::string& out, uint64_t& v, int prec) {
  std::string frac;
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    // Digits arrive lowest first, so zeros are skipped until another digit comes: 1500 with prec 3
    // gives .5 and leaves v at 1 for prependInt.
    const char digit = static_cast<char>('0' + v % 10);
    print = print || digit != '0';
    if (print) frac.insert(frac.begin(), digit);
    v /= 10;
  }
  if (print) out.insert(0, "." + frac);
}

void prependInt(std::string& out, uint64_t v) { out.insert(0, std::to_string(v)); }

}  // namespace

std::string formatDuration(Duration d) {
  const int64_t ns = d.count();
  const bool neg = ns < 0;
  // Negating after the conversion to unsigned also covers the smallest int64_t, whose magnitude no
  // int64_t holds.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  std::string out;
  if (u < kSec) {
    if (u == 0) return "0s";
    int prec = 0;
    if (u < kUs) {
      out = "ns";
    } else if (u < kMs) {
      prec = 3;
      out = "\xC2\xB5s";
    } else {
      prec = 6;
      out = "ms";
    }
    prependFraction(out, u, prec);
    prependInt(out, u);
  } else {
    out = "s";
    prependFraction(out, u, 9);
    // 5400 whole seconds give 0s, then 90 minutes give 30m, then 1h: 1h30m0s.
    prependInt(out, u % 60);
    u /= 60;
    if (u > 0) {
      out.insert(0, "m");
      prependInt(out, u % 60);
      u /= 60;
      if (u > 0) {
        out.insert(0, "h");
        prependInt(out, u);
      }
    }
  }
  if (neg) out.insert(0, "-");
  return out;
}

}  // namespace ov::config
