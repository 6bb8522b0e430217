/*
 * Checks how option values are parsed, stored and printed, both on the value kinds alone and
 * through a Config. The table tests give each row a fresh object holding a known old value, so
 * that what a failure leaves behind shows as well as the result. The Config tests register local
 * variables by address with Add, change them by name through the flag set and then look at the
 * variables. Mistakes of the program, such as a bad option name, end the process, so they run as
 * death tests expecting exit code 2.
 */
#include "config/kinds.h"

#include <gtest/gtest.h>

#include "config/config.h"

namespace ov::config {
namespace {

// A single byte that is not a digit is stored as it is, so a tab gives 9; the character 9 goes
// through parseUint and gives 9 as well. Longer text must be a number: 010 is octal 8, and the two
// bytes C2 A7 fail although A7 alone is accepted.
TEST(Byte, SetTable) {
  struct Case {
    std::string in;
    bool ok;
    uint8_t value;  // stored afterwards, starting from 200
  } cases[] = {
      {"a", true, 97},    {"9", true, 9},      {"0", true, 0},       {"0x1e", true, 30},
      {"010", true, 8},   {"\t", true, 9},     {"0b11", true, 3},    {"255", true, 255},
      {"1_0", true, 10},  {",", true, 44},     {"\xA7", true, 0xA7}, {"256", false, 200},
      {"ab", false, 200}, {"", false, 200},    {"-1", false, 200},   {"0x", false, 200},
      {"\xC2\xA7", false, 200},
  };
  for (const auto& c : cases) {
    // None of the accepted rows yields 200, so finding it afterwards proves that a failed Set kept
    // the old byte.
    Byte b(200);
    Status err = b.Set(c.in);
    EXPECT_EQ(!err.has_value(), c.ok) << c.in;
    EXPECT_EQ(b.Get(), c.value) << c.in;
  }
}

TEST(Byte, ErrorsNameInputAndReason) {
  Byte b;
  // The last digit breaks the 8-bit limit: 25 * 10 + 6 is above 255. In the next case the letter a
  // counts as digit 10, which base 10 does not have.
  EXPECT_EQ(b.Set("256")->Message(), "parsing \"256\": value out of range");
  EXPECT_EQ(b.Set("ab")->Message(), "parsing \"ab\": invalid syntax");
  EXPECT_EQ(b.Set("")->Message(), "parsing \"\": invalid syntax");
}

TEST(Byte, StringIsUtf8OfTheCodePoint) {
  // The length is given explicitly because a plain literal would end at its zero byte and compare
  // as empty text.
  EXPECT_EQ(Byte(0).String(), std::string(1, '\0'));
  EXPECT_EQ(Byte(9).String(), "\t");
  EXPECT_EQ(Byte(0x7F).String(), "\x7f");
  // From 128 on the code point takes two UTF-8 bytes, so the result is not the stored byte itself.
  EXPECT_EQ(Byte(0xA7).String(), "\xC2\xA7");
  EXPECT_EQ(Byte(0xFF).String(), "\xC3\xBF");
}

TEST(StringSlice, SetTable) {
  struct Case {
    const char* in;
    std::vector<std::string> items;
    bool ok;
    const char* text;
  } cases[] = {
      {"a,,b", {"a", "b"}, true, "a,b"},
      {", b", {" b"}, true, " b"},
      {"temp_,tmp_", {"temp_", "tmp_"}, true, "temp_,tmp_"},
      {" a , b ", {" a ", " b "}, true, " a , b "},
      {",", {}, false, ""},
      {"", {}, false, ""},
      {",,,", {}, false, ""},
  };
  for (const auto& c : cases) {
    // Starting from an old item shows that Set replaces the list even when it fails: the rows made
    // of commas alone must leave it empty.
    StringSlice s({"old"});
    Status err = s.Set(c.in);
    EXPECT_EQ(!err.has_value(), c.ok) << c.in;
    if (err) {
      EXPECT_EQ(err->Message(), "empty list");
    }
    EXPECT_EQ(s.Items(), c.items) << c.in;
    EXPECT_EQ(s.String(), c.text) << c.in;
  }
}

TEST(StringChoose, SetKeepsChoiceOnRejectedWord) {
  auto c = NewStringChooseMap({{"false", 0}, {"always", 0x20}, {"on-truncate", 0x40}}, "false");
  EXPECT_EQ(c->String(), "false");
  EXPECT_EQ(c->Int(), 0);
  // An empty Status means success, so EXPECT_FALSE asserts that the word was accepted, and
  // EXPECT_TRUE that it was refused.
  EXPECT_FALSE(c->Set("always"));
  EXPECT_EQ(c->Int(), 0x20);
  EXPECT_TRUE(c->Is("always"));
  Status err = c->Set("Always");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(), "value not allowed");
  EXPECT_EQ(c->String(), "always");
  EXPECT_TRUE(c->Set(""));
  EXPECT_EQ(c->String(), "always");
}

// The constructor selects nothing, so the lookup in Int finds no entry and gives 0, not the 5 of
// the only option.
TEST(StringChoose, IntIsZeroWithoutChoice) {
  StringChoose c({{"x", 5}});
  EXPECT_EQ(c.String(), "");
  EXPECT_EQ(c.Int(), 0);
}

TEST(StringChooseDeathTest, DefaultOutsideTheChoicesStops) {
  // The statement runs in a child process, which lets the test outlive the exit. The brackets are
  // escaped because the expected message is a regular expression.
  EXPECT_EXIT(NewStringChooseMap({{"a", 1}}, "b"), ::testing::ExitedWithCode(2),
              "Invalid StringChoose map default option \\[b\\]");
}

// A Config after Init, which already holds built-in options such as version and config-file; tests
// add their own on top.
struct Program {
  Config cfg;
  Program() {
    cfg.Name = "prog";
    cfg.Init();
  }
};

// Add takes the default text from what the variable holds at that moment, so the variables get
// their values first. Ninety minutes, for example, is recorded as 1h30m0s.
TEST(Add, BuiltinAndProgramKindsRegisterWithTheirDefaults) {
  Program p;
  bool b = true;
  long i = -5;
  long long ll = 7;
  unsigned long u = 9;
  unsigned long long ull = 11;
  double d = 2.5;
  std::string s = "txt";
  Duration dur = std::chrono::minutes(90);
  Version v("1.2.3");
  StringSlice slice({"a", "b"});
  p.cfg.Add(&b, "b", "");
  p.cfg.Add(&i, "i", "");
  p.cfg.Add(&ll, "ll", "");
  p.cfg.Add(&u, "u", "");
  p.cfg.Add(&ull, "ull", "");
  p.cfg.Add(&d, "d", "");
  p.cfg.Add(&s, "s", "");
  p.cfg.Add(&dur, "dur", "");
  p.cfg.Add(&v, "v", "");
  p.cfg.Add(&slice, "slice", "");
  const std::map<std::string, std::string> defaults{
      {"b", "true"}, {"i", "-5"}, {"ll", "7"},  {"u", "9"},       {"ull", "11"},
      {"d", "2.5"},  {"s", "txt"}, {"dur", "1h30m0s"}, {"v", "1.2.3"}, {"slice", "a,b"}};
  for (const auto& [name, def] : defaults) {
    const Flag* f = p.cfg.flags().Lookup(name);
    // Stops the test on a missing option, since the next line dereferences the pointer.
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->DefValue, def) << name;
  }
  // The version registers as a text option sharing the variable.
  EXPECT_FALSE(p.cfg.flags().SetByName("v", "2.0"));
  EXPECT_EQ(v.String(), "2.0");
  // The default was recorded at registration and does not follow later changes of the variable.
  EXPECT_EQ(p.cfg.flags().Lookup("v")->DefValue, "1.2.3");
}

// A failed set still writes to the variable: zero or false after malformed text, the nearest limit
// or an infinity after a range error. The start values differ from these results, so each write is
// visible.
TEST(Add, FailedSetStoresTheConversionResult) {
  Program p;
  long i = 5;
  unsigned long u = 5;
  bool b = true;
  double d = 1;
  p.cfg.Add(&i, "i", "");
  p.cfg.Add(&u, "u", "");
  p.cfg.Add(&b, "b", "");
  p.cfg.Add(&d, "d", "");
  FlagSet& fs = p.cfg.flags();
  EXPECT_EQ(fs.SetByName("i", "abc")->Message(), "parse error");
  EXPECT_EQ(i, 0);
  EXPECT_EQ(fs.SetByName("i", "-99999999999999999999")->Message(), "value out of range");
  EXPECT_EQ(i, std::numeric_limits<long>::min());
  EXPECT_EQ(fs.SetByName("u", "99999999999999999999")->Message(), "value out of range");
  EXPECT_EQ(u, std::numeric_limits<unsigned long>::max());
  EXPECT_EQ(fs.SetByName("b", "yes")->Message(), "parse error");
  EXPECT_FALSE(b);
  EXPECT_EQ(fs.SetByName("d", "1e999")->Message(), "value out of range");
  EXPECT_EQ(d, std::numeric_limits<double>::infinity());
  // A failed attempt does not count as setting the option, even though the variable has changed.
  EXPECT_FALSE(fs.WasSet("i"));
  EXPECT_EQ(fs.SetByName("nope", "1")->Message(), "no such flag -nope");
}

// Add compiles for these pointer types and for nullptr, and rejects them only when it runs. The
// Program is built inside each statement, so it exists only in the child process.
TEST(AddDeathTest, UnsupportedKindsStop) {
  EXPECT_EXIT(
      {
        Program p;
        int8_t small = 0;
        p.cfg.Add(&small, "small", "");
      },
      ::testing::ExitedWithCode(2), "variable type not supported for option small");
  EXPECT_EXIT(
      {
        Program p;
        int16_t mid = 0;
        p.cfg.Add(&mid, "mid", "");
      },
      ::testing::ExitedWithCode(2), "variable type not supported for option mid");
  EXPECT_EXIT(
      {
        Program p;
        p.cfg.Add(nullptr, "none", "");
      },
      ::testing::ExitedWithCode(2), "variable type not supported for option none");
}

TEST(AddDeathTest, BadOrRepeatedNamesStop) {
  // The name is taken because Init has registered version itself.
  EXPECT_EXIT(
      {
        Program p;
        bool a = false;
        p.cfg.Add(&a, "version", "");
      },
      ::testing::ExitedWithCode(2), "flag redefined: version");
  EXPECT_EXIT(
      {
        Program p;
        bool a = false;
        p.cfg.Add(&a, "-x", "");
      },
      ::testing::ExitedWithCode(2), "begins with -");
  EXPECT_EXIT(
      {
        Program p;
        bool a = false;
        p.cfg.Add(&a, "a=b", "");
      },
      ::testing::ExitedWithCode(2), "contains =");
}

TEST(AddMultiple, HidesAndMarksSensitive) {
  Program p;
  std::string secret = "s3cret", plain;
  // The two flags are Hidden and then Sensitive. Only the first option sets them, so the second
  // shows that neither list picks up ordinary options.
  Option o1{"secret usage", &secret, true, true};
  Option o2{"plain usage", &plain, false, false};
  p.cfg.AddMultiple({{"secret", &o1}, {"plain", &o2}});
  EXPECT_NE(std::find(p.cfg.hidden.begin(), p.cfg.hidden.end(), "secret"), p.cfg.hidden.end());
  EXPECT_EQ(std::find(p.cfg.hidden.begin(), p.cfg.hidden.end(), "plain"), p.cfg.hidden.end());
  EXPECT_EQ(p.cfg.sensitive.count("secret"), 1u);
  EXPECT_EQ(p.cfg.sensitive.count("plain"), 0u);
}

TEST(Init, SecondCallKeepsOptionsAndClearsBundlesAndSources) {
  Program p;
  std::string s;
  p.cfg.Add(&s, "s", "");
  p.cfg.bundles["cmdline"] = {{"a", "b"}};
  p.cfg.sources["s"] = "cmdline";
  p.cfg.Init();
  EXPECT_NE(p.cfg.flags().Lookup("s"), nullptr);
  EXPECT_NE(p.cfg.flags().Lookup("config-file"), nullptr);
  EXPECT_TRUE(p.cfg.bundles.empty());
  EXPECT_TRUE(p.cfg.sources.empty());
  // A repeated Init must not append the built-in hidden names a second time.
  EXPECT_EQ(std::count(p.cfg.hidden.begin(), p.cfg.hidden.end(), "h"), 1);
}

TEST(Bundle, GetSplitsSettingsAtFirstEquals) {
  // Covers a repeated name, where the later a=2 wins, a setting without an equals sign, which
  // becomes true, and a value that itself contains one: c=x=y gives x=y.
  Bundle b({{"fast", {"a=1", "flag", "a=2", "c=x=y"}}, {"empty", {}}});
  EXPECT_FALSE(b.get());
  EXPECT_FALSE(b.isSet());
  EXPECT_TRUE(b.Set("nope"));
  EXPECT_FALSE(b.Set("empty"));
  // Selecting a bundle without settings succeeds, yet get still returns nothing, as before any
  // selection.
  EXPECT_FALSE(b.get());
  EXPECT_FALSE(b.Set("fast"));
  auto s = b.get();
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (Settings{{"a", "2"}, {"flag", "true"}, {"c", "x=y"}}));
}

}  // namespace
}  // namespace ov::config
