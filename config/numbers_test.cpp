/*
 * Pins down the conversions between text and numbers, including those of durations, with tables of
 * inputs and expected results. Parsing rows check the value as well as the error, because callers
 * also receive a value after a failure: zero for malformed text, a limit or an infinity for
 * numbers out of range. Formatting rows compare the exact text. Each check prints its row's input
 * or expected text, since all rows share one loop and would otherwise be hard to tell apart.
 */
#include "config/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/duration.h"

namespace ov::config {
namespace {

constexpr int64_t kMaxI = std::numeric_limits<int64_t>::max();
// Named because the number cannot be written directly: the minus sign would apply to a positive
// literal one too large for int64_t.
constexpr int64_t kMinI = std::numeric_limits<int64_t>::min();
constexpr uint64_t kMaxU = std::numeric_limits<uint64_t>::max();

// The rows around 2^63 check both sides of the asymmetric range: 9223372036854775808 overflows,
// but with a minus sign it is the minimum. Other rows cover misplaced underscores, an 8 in octal
// text, prefixes without digits, and floating-point forms, which are no integers even when their
// value is whole, as in 1.0.
TEST(ParseInt, Table) {
  struct Case {
    const char* in;
    int64_t value;
    NumError err;
  } cases[] = {
      {"0", 0, NumError::None},
      {"42", 42, NumError::None},
      {"+42", 42, NumError::None},
      {"-42", -42, NumError::None},
      {"0x1F", 31, NumError::None},
      {"0X1f", 31, NumError::None},
      {"-0x10", -16, NumError::None},
      {"010", 8, NumError::None},
      {"0o17", 15, NumError::None},
      {"0O17", 15, NumError::None},
      {"0b101", 5, NumError::None},
      {"1_000_000", 1000000, NumError::None},
      {"0x_1f", 31, NumError::None},
      {"0_7", 7, NumError::None},
      {"9223372036854775807", kMaxI, NumError::None},
      {"-9223372036854775808", kMinI, NumError::None},
      {"9223372036854775808", kMaxI, NumError::Range},
      {"-9223372036854775809", kMinI, NumError::Range},
      {"99999999999999999999999", kMaxI, NumError::Range},
      {"-99999999999999999999999", kMinI, NumError::Range},
      {"", 0, NumError::Syntax},
      {"-", 0, NumError::Syntax},
      {"+-1", 0, NumError::Syntax},
      {"abc", 0, NumError::Syntax},
      {"12a", 0, NumError::Syntax},
      {"08", 0, NumError::Syntax},
      {"0x", 0, NumError::Syntax},
      {"0b2", 0, NumError::Syntax},
      {"1__0", 0, NumError::Syntax},
      {"_1", 0, NumError::Syntax},
      {"1_", 0, NumError::Syntax},
      {" 1", 0, NumError::Syntax},
      {"1.0", 0, NumError::Syntax},
      {"2.5", 0, NumError::Syntax},
      {"1e+06", 0, NumError::Syntax},
  };
  for (const auto& c : cases) {
    auto p = parseInt(c.in);
    // After a range error this is the limit on the input's side, so -99999999999999999999999 must
    // give the minimum and not 0.
    EXPECT_EQ(p.value, c.value) << c.in;
    EXPECT_EQ(p.error, c.err) << c.in;
  }
}

// The limit follows the bit count: 256 is out of range for 8 bits and comes back as 255. Signs are
// syntax errors here, even a plus, because only parseInt strips them.
TEST(ParseUint, Table) {
  struct Case {
    const char* in;
    unsigned bits;
    uint64_t value;
    NumError err;
  } cases[] = {
      {"18446744073709551615", 64, kMaxU, NumError::None},
      {"18446744073709551616", 64, kMaxU, NumError::Range},
      {"0xffffffffffffffff", 64, kMaxU, NumError::None},
      {"0x1ffffffffffffffff", 64, kMaxU, NumError::Range},
      {"-1", 64, 0, NumError::Syntax},
      {"+1", 64, 0, NumError::Syntax},
      {"255", 8, 255, NumError::None},
      {"256", 8, 255, NumError::Range},
      {"0x1e", 8, 30, NumError::None},
      {"0b1111_1111", 8, 255, NumError::None},
      {"010", 8, 8, NumError::None},
  };
  for (const auto& c : cases) {
    auto p = parseUint(c.in, c.bits);
    EXPECT_EQ(p.value, c.value) << c.in;
    EXPECT_EQ(p.error, c.err) << c.in;
  }
}

// The match is by whole word and not by letter case in general, so tRUE is refused although true,
// True and TRUE pass.
TEST(ParseBool, AcceptsExactlyTheTwelveWords) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_EQ(parseBool(t).error, NumError::None) << t;
    EXPECT_TRUE(parseBool(t).value) << t;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_EQ(parseBool(f).error, NumError::None) << f;
    EXPECT_FALSE(parseBool(f).value) << f;
  }
  for (const char* bad : {"", "yes", "tRUE", "on", "2", " true"}) EXPECT_EQ(parseBool(bad).error, NumError::Syntax) << bad;
}

// Hexadecimal rows scale the mantissa by a power of two: 0x1.8P1 is 1.5 * 2 = 3, while 0x1 lacks
// the exponent it needs. Overflow is a range error, but 1e-400 quietly becomes 0. An underscore
// next to the dot, as in 1_.5, does not separate digits and is refused.
TEST(ParseFloat, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* in;
    double value;
    NumError err;
  } cases[] = {
      {"1", 1, NumError::None},
      {"-2.5", -2.5, NumError::None},
      {"+.5", 0.5, NumError::None},
      {"5.", 5, NumError::None},
      {"1e3", 1000, NumError::None},
      {"1E-2", 0.01, NumError::None},
      {"1_000.5", 1000.5, NumError::None},
      {"0x1p-2", 0.25, NumError::None},
      {"0x1.8P1", 3, NumError::None},
      {"inf", inf, NumError::None},
      {"-Infinity", -inf, NumError::None},
      {"+INF", inf, NumError::None},
      {"1e400", inf, NumError::Range},
      {"-1e400", -inf, NumError::Range},
      {"1e-400", 0, NumError::None},
      {"", 0, NumError::Syntax},
      {".", 0, NumError::Syntax},
      {"e5", 0, NumError::Syntax},
      {"1e", 0, NumError::Syntax},
      {"0x1", 0, NumError::Syntax},
      {"1_.5", 0, NumError::Syntax},
      {"infin", 0, NumError::Syntax},
      {"+nan", 0, NumError::Syntax},
      {"nan(1)", 0, NumError::Syntax},
      {" 1", 0, NumError::Syntax},
      {"1.2.3", 0, NumError::Syntax},
  };
  for (const auto& c : cases) {
    auto p = parseFloat(c.in);
    // Exact comparison is intended: the parsed text and the literal in the row must round to the
    // same double.
    EXPECT_EQ(p.value, c.value) << c.in;
    EXPECT_EQ(p.error, c.err) << c.in;
  }
  // NaN is unequal to itself, so it cannot be a row of the table and is tested with isnan.
  EXPECT_TRUE(std::isnan(parseFloat("NaN").value));
  EXPECT_EQ(parseFloat("nAn").error, NumError::None);
}

// The pairs 999999 and 1000000, and 0.0001 and 0.00001, lie on either side of the switch to
// exponent form. The sum 0.1 + 0.2 needs all 17 digits to read back exactly, and negative zero
// keeps its sign.
TEST(FormatFloat, ShortestRoundTripWithExponentRule) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {2048, "2048"},
      {2.5, "2.5"},
      {100000, "100000"},
      {999999, "999999"},
      {1000000, "1e+06"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e100, "1e+100"},
      {-1.5e-7, "-1.5e-07"},
      {1.8446744073709552e19, "1.8446744073709552e+19"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFloat(c.in), c.out) << c.out;
}

// Units are required except for zero, so 0 passes and 1 fails. Both micro signs, U+00B5 and
// U+03BC, are accepted. The limits are those of 64-bit nanoseconds: 3000000h would be 1.08e19,
// above about 9.22e18. Unlike the integer parsers, an overflow here gives 0 and not the nearest
// limit.
TEST(Duration, ParseTable) {
  using std::chrono::nanoseconds;
  struct Case {
    const char* in;
    int64_t ns;
    bool ok;
  } cases[] = {
      {"0", 0, true},
      {"-0", 0, true},
      {"1h30m", 5400000000000, true},
      {"300ms", 300000000, true},
      {"-1.5h", -5400000000000, true},
      {"1.5us", 1500, true},
      {"2\xC2\xB5s", 2000, true},
      {"2\xCE\xBCs", 2000, true},
      {"1h1m1s1ms1us1ns", 3661001001001, true},
      {".5s", 500000000, true},
      {"1.s", 1000000000, true},
      {"9223372036854775807ns", 9223372036854775807, true},
      {"-9223372036854775808ns", std::numeric_limits<int64_t>::min(), true},
      {"9223372036854775808ns", 0, false},
      {"3000000h", 0, false},
      {"", 0, false},
      {"-", 0, false},
      {"1", 0, false},
      {"1x", 0, false},
      {".s", 0, false},
      {"1h ", 0, false},
      {"s", 0, false},
  };
  for (const auto& c : cases) {
    auto p = parseDuration(c.in);
    // The table records only success or failure, so it does not tell a syntax error from a range
    // error.
    EXPECT_EQ(p.error == NumError::None, c.ok) << c.in;
    EXPECT_EQ(p.value.count(), c.ns) << c.in;
  }
}

// Below one second the unit shrinks to ms, µs or ns; from there on seconds are always written, as
// in 1h30m0s, with trailing zeros of the fraction removed. The last row is the minimum, whose
// magnitude does not fit a positive int64_t and so cannot be formatted by simply negating it.
TEST(Duration, FormatTable) {
  struct Case {
    int64_t ns;
    const char* out;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {1500, "1.5\xC2\xB5s"},
      {300000000, "300ms"},
      {1500000, "1.5ms"},
      {1000000000, "1s"},
      {5400000000000, "1h30m0s"},
      {-5400000000000, "-1h30m0s"},
      {62500000000, "1m2.5s"},
      {3600000000001, "1h0m0.000000001s"},
      {std::numeric_limits<int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDuration(Duration(c.ns)), c.out) << c.ns;
}

}  // namespace
}  // namespace ov::config
