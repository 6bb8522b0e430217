/*
 * Exercises the option parser, its messages and the set marks with values bound to local
 * variables. A Status holds an error when it converts to true, so EXPECT_FALSE around ParseArgs or
 * SetByName means success. Table tests build a new Fixture for each case, so neither values nor
 * marks carry over from one case to the next.
 */
#include "config/flagset.h"

#include <gtest/gtest.h>

#include "config/kinds.h"

namespace ov::config {
namespace {

// A small option set: a text, a boolean, an integer, a byte and a choice.
struct Fixture {
  // These starting values also serve as the expected results for options that a test leaves
  // untouched.
  std::string mode = "mssql";
  bool decimal = false;
  long maxLen = 2048;
  Byte sep{0};
  std::unique_ptr<StringChoose> rule = NewStringChooseMap({{"false", 0}, {"always", 1}}, "false");
  // Declared after the variables bound to it, so it is destroyed before them.
  FlagSet fs{"prog"};
  Fixture() {
    fs.Register(VarPtr(&mode).MakeValue(), "mode", "");
    fs.Register(VarPtr(&decimal).MakeValue(), "decimal", "");
    fs.Register(VarPtr(&maxLen).MakeValue(), "max-digest-length", "");
    fs.Register(VarPtr(&sep).MakeValue(), "record-sep", "");
    fs.Register(VarPtr(rule.get()).MakeValue(), "strip-case", "");
  }
};

TEST(ParseArgs, ValueForms) {
  // One or two dashes and a joined or separate value must all lead to the same result and mark.
  for (std::vector<std::string> args : {std::vector<std::string>{"-mode", "pgsql"},
                                        {"--mode", "pgsql"},
                                        {"-mode=pgsql"},
                                        {"--mode=pgsql"}}) {
    Fixture f;
    EXPECT_FALSE(f.fs.ParseArgs(args));
    EXPECT_EQ(f.mode, "pgsql");
    EXPECT_TRUE(f.fs.WasSet("mode"));
  }
}

TEST(ParseArgs, ValuesThatLookLikeOptionsAreTaken) {
  Fixture f;
  // -mode takes --decimal as its value, so the boolean stays false; the joined -1 is read as a
  // number, not as an option.
  EXPECT_FALSE(f.fs.ParseArgs({"-mode", "--decimal", "-max-digest-length=-1"}));
  EXPECT_EQ(f.mode, "--decimal");
  EXPECT_FALSE(f.decimal);
  EXPECT_EQ(f.maxLen, -1);
  Fixture g;
  // An = with nothing behind it supplies the empty text, which replaces a=b instead of failing for
  // a missing argument.
  EXPECT_FALSE(g.fs.ParseArgs({"-mode=a=b", "-mode="}));
  EXPECT_EQ(g.mode, "");
}

TEST(ParseArgs, EndOfOptions) {
  struct Case {
    std::vector<std::string> args;
    bool decimal;
    std::string mode;
    // What Rest must return: a plain word, a lone - or an empty argument stays at its front, while
    // -- is removed.
    std::vector<std::string> rest;
  } cases[] = {
      {{"--decimal", "false", "-mode", "x"}, true, "mssql", {"false", "-mode", "x"}},
      {{"word", "--decimal"}, false, "mssql", {"word", "--decimal"}},
      {{"-", "--decimal"}, false, "mssql", {"-", "--decimal"}},
      {{"--", "--decimal"}, false, "mssql", {"--decimal"}},
      {{"-mode", "x", "--", "-decimal"}, false, "x", {"-decimal"}},
      {{"", "-decimal"}, false, "mssql", {"", "-decimal"}},
      {{"-decimal", "-mode=y", "-mode=z"}, true, "z", {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    EXPECT_FALSE(f.fs.ParseArgs(c.args));
    EXPECT_EQ(f.decimal, c.decimal);
    EXPECT_EQ(f.mode, c.mode);
    EXPECT_EQ(f.fs.Rest(), c.rest);
  }
}

TEST(ParseArgs, ErrorMessages) {
  // Messages name the option with one dash however many were typed, but a syntax error repeats the
  // argument as given. The choices come out as always, false although the fixture lists false
  // first.
  struct Case {
    std::vector<std::string> args;
    // The argument of two zero bytes is built with an explicit length, because a plain literal
    // would end at its first zero byte.
    const char* message;
  } cases[] = {
      {{"-mode"}, "flag needs an argument: -mode"},
      {{"--max-digest-length"}, "flag needs an argument: -max-digest-length"},
      {{"---mode"}, "bad flag syntax: ---mode"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-nope"}, "flag provided but not defined: -nope"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"--max-digest-length=abc"}, "invalid value \"abc\" for flag -max-digest-length: parse error"},
      {{"-max-digest-length", "99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -max-digest-length: value out of range"},
      {{"-decimal=maybe"}, "invalid boolean value \"maybe\" for -decimal: parse error"},
      {{"-record-sep=256"},
       "invalid value \"256\" for flag -record-sep: parsing \"256\": value out of range"},
      {{"-mode=\t", "-record-sep", std::string("\0\0", 2)},
       "invalid value \"\\x00\\x00\" for flag -record-sep: parsing \"\\x00\\x00\": invalid syntax"},
      // A refused word of a fixed set is followed by the words allowed.
      {{"--strip-case=Always"},
       "invalid value \"Always\" for flag -strip-case: value not allowed; choices: always, false"},
      {{"-strip-case", ""}, "invalid value \"\" for flag -strip-case: value not allowed; choices: always, false"},
  };
  for (const auto& c : cases) {
    Fixture f;
    Status err = f.fs.ParseArgs(c.args);
    // Has to be an ASSERT: going on with an empty err would dereference nothing.
    ASSERT_TRUE(err) << c.message;
    EXPECT_EQ(err->Message(), c.message);
  }
}

TEST(ParseArgs, OptionsBeforeAFailureKeepTheirValues) {
  Fixture f;
  // Parsing stops at -nope, so mode is already changed and -decimal is never reached.
  EXPECT_TRUE(f.fs.ParseArgs({"-mode=x", "-nope", "-decimal"}));
  EXPECT_EQ(f.mode, "x");
  EXPECT_TRUE(f.fs.WasSet("mode"));
  EXPECT_FALSE(f.decimal);
}

TEST(FlagSet, StateSaveAndRestoreCoversMarksNotVariables) {
  Fixture f;
  auto saved = f.fs.SaveState();
  EXPECT_FALSE(f.fs.ParseArgs({"-mode=x"}));
  EXPECT_TRUE(f.fs.WasSet("mode"));
  // Brings back the empty marks but does not touch the bound variable, so a caller that wants the
  // old value must restore it separately.
  f.fs.RestoreState(saved);
  EXPECT_FALSE(f.fs.WasSet("mode"));
  EXPECT_EQ(f.mode, "x");
}

TEST(FlagSet, VisitsInByteOrder) {
  FlagSet fs("p");
  std::string a, b, c, d;
  fs.Register(VarPtr(&a).MakeValue(), "b", "");
  fs.Register(VarPtr(&b).MakeValue(), "B", "");
  fs.Register(VarPtr(&c).MakeValue(), "a-b", "");
  // The two UTF-8 bytes of é start with 0xC3. std::string compares bytes as unsigned, so this name
  // sorts after B (0x42), a (0x61) and b (0x62).
  fs.Register(VarPtr(&d).MakeValue(), "\xC3\xA9", "");
  std::vector<std::string> all, set;
  fs.VisitAll([&](const Flag& f) { all.push_back(f.Name); });
  EXPECT_EQ(all, (std::vector<std::string>{"B", "a-b", "b", "\xC3\xA9"}));
  // Set in the order b, B, yet visited as B, b: the order of setting is not kept.
  EXPECT_FALSE(fs.SetByName("b", "1"));
  EXPECT_FALSE(fs.SetByName("B", "1"));
  fs.VisitSet([&](const Flag& f) { set.push_back(f.Name); });
  EXPECT_EQ(set, (std::vector<std::string>{"B", "b"}));
}

}  // namespace
}  // namespace ov::config
