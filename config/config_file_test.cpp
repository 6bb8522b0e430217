/*
 * Tests the way of a JSON configuration document from bytes to option values. The first tests call
 * decodeJson and renderJsonValue directly; the later ones use a Reader, which owns a Config, the
 * variables its options fill and a temporary directory. They feed it through readJsonBuffer,
 * readFile or a whole Parse, which brings in the command line and reads the files twice. Results
 * are checked in the bound variables, in Sources() and in the text of errors and warnings, so a
 * change of wording in config_file.cpp shows up here too.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "config/config.h"
#include "config/test_host.h"

namespace ov::config {
namespace {

namespace fs = std::filesystem;

// Uses EXPECT because an ASSERT cannot return from a function with a result. After a failed decode
// v is still null, so the caller goes on to compare "<nil>".
std::string render(const std::string& json) {
  nlohmann::json v;
  std::string err;
  EXPECT_TRUE(decodeJson(json, v, err)) << err;
  return renderJsonValue(v);
}

// Every number ends up as a double, whatever its token looked like: 1000000 prints as 1e+06, and
// 18446744073709551615, the largest unsigned 64-bit value, rounds to 1.8446744073709552e+19. Names
// of an object come out in byte order, which puts "B" before "a". The byte \xff is replaced by
// U+FFFD, the bytes EF BF BD, before the reader sees it.
TEST(RenderJsonValue, Table) {
  struct Case {
    const char* json;
    const char* text;
  } cases[] = {
      {R"("abc")", "abc"},
      {R"("")", ""},
      {"true", "true"},
      {"false", "false"},
      {"null", "<nil>"},
      {"2048", "2048"},
      {"-7", "-7"},
      // Numbers are floats: the token -0 is negative zero, printed as such.
      {"-0", "-0"},
      {"[-0, 0, -0.0, -0e3, -0.5, -0E+1]", "[-0 0 -0 -0 -0.5 -0]"},
      {R"({"a":-0,"b":"-0","c\"-0":[-0]})", "map[a:-0 b:-0 c\"-0:[-0]]"},
      {R"("x\"-0")", "x\"-0"},
      {"2.5", "2.5"},
      {"1000000", "1e+06"},
      {"0.00001", "1e-05"},
      {"123456", "123456"},
      {"1e2", "100"},
      {"18446744073709551615", "1.8446744073709552e+19"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {R"(["a","b"])", "[a b]"},
      {"[]", "[]"},
      {R"([1,[true,null],{}])", "[1 [true <nil>] map[]]"},
      {R"({"b":1,"a":"x","B":[2]})", "map[B:[2] a:x b:1]"},
      {R"("tab\there \u00e9")", "tab\there \xC3\xA9"},
      {"\"bad\xff\"", "bad\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.json), c.text) << c.json;
}

TEST(DecodeJson, HostileInputsFailCleanly) {
  // Far past the limit of 1000, and otherwise valid JSON, so the depth check is the only reason to
  // refuse it. Rendering recurses once per level and relies on that check.
  const std::string deepArrays = std::string(1000000, '[') + std::string(1000000, ']');
  const std::string deepObjects = [] {
    std::string s;
    for (int i = 0; i < 200000; ++i) s += "{\"a\":";
    s += "1";
    s += std::string(200000, '}');
    return s;
  }();
  // The closing brackets are missing, yet the expected error is about nesting: the limit is hit
  // near the 1000th bracket, long before the reader could notice the early end.
  const std::string unclosed = std::string(1000000, '[');
  struct Case {
    const char* name;
    std::string bytes;
    const char* messagePart;
  } cases[] = {
      {"empty", "", "unexpected end of input"},
      {"blank", "  \n", "unexpected end of input"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "byte-order mark"},
      {"trailing data", "{} {}", "syntax error"},
      {"deep arrays", deepArrays, "nesting deeper than 1000 levels"},
      {"deep objects", deepObjects, "nesting deeper than 1000 levels"},
      {"unclosed arrays", unclosed, "nesting deeper than 1000 levels"},
      {"number overflow", R"({"a": 1e400})", "number overflow"},
      {"lone surrogate escape", R"({"a": "\ud800"})", "surrogate"},
      {"raw control character", "{\"a\": \"x\ny\"}", "control character"},
      {"not UTF-8 outside strings", "{\xff}", "syntax error"},
  };
  for (const auto& c : cases) {
    nlohmann::json v;
    std::string err;
    // Failures are labelled with the name of the case, since some inputs are a megabyte or more
    // long.
    EXPECT_FALSE(decodeJson(c.bytes, v, err)) << c.name;
    EXPECT_NE(err.find(c.messagePart), std::string::npos) << c.name << ": " << err;
    // The reader's own tag in front of its messages must have been stripped by decodeJson.
    EXPECT_EQ(err.find("[json.exception"), std::string::npos) << c.name;
  }
}

TEST(DecodeJson, NestingUpToTheLimitIsAccepted) {
  const int depth = kMaxJsonDepth - 1;
  // One object around 998 arrays makes 999 levels, one fewer than kMaxJsonDepth.
  const std::string json = "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  nlohmann::json v;
  std::string err;
  ASSERT_TRUE(decodeJson(json, v, err)) << err;
  const std::string text = renderJsonValue(v.at("a"));
  // Each array holds at most one item, so no separators appear and the text is just 998 opening
  // and 998 closing brackets, 1996 bytes.
  EXPECT_EQ(text.size(), static_cast<size_t>(2 * (depth - 1)));
}

// A configuration object with a text, an integer, a boolean and a list
// option, reading files from a temporary directory.
struct Reader {
  std::string dir;
  std::shared_ptr<testing::Captured> cap = std::make_shared<testing::Captured>();
  Config cfg;
  std::string text = "default";
  long number = 2048;
  bool flag = false;
  StringSlice list;

  // Options are bound to the addresses of this object's own members, so the Reader must outlive
  // every use of cfg. Init comes first because Add needs the flag set it creates.
  Reader() {
    char tmpl[] = "/tmp/ov-cfgfile-test-XXXXXX";
    // mkdtemp writes the unique name over the X's, hence a local array and not a string literal.
    dir = ::mkdtemp(tmpl);
    // This name leads each warning line, which is why the expected texts start with "prog: ".
    cfg.Name = "prog";
    cfg.EnvPrefix = "OV";
    cfg.Init();
    cfg.Add(&text, "text", "");
    cfg.Add(&number, "max-digest-length", "");
    cfg.Add(&flag, "flag", "");
    cfg.Add(&list, "list", "");
    testing::attach(cfg, cap);
  }
  // Each Reader removes its own directory, so files written for one case are never seen by the
  // next.
  ~Reader() { fs::remove_all(dir); }
  std::string write(const std::string& name, const std::string& content) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(dir + "/" + name, std::ios::binary) << content;
    return dir + "/" + name;
  }
};

// Values reach options as rendered text, which explains the pairs that look alike: the string
// "1000000" is accepted by the integer option, while the number 1000000 arrives as "1e+06" and is
// a parse error. A name given twice counts once, with its last value.
TEST(ReadJsonBuffer, MemberValues) {
  struct Case {
    const char* json;
    const char* error;  // empty = success
    std::string text;
    long number;
    bool flag;
    std::string list;
    std::string warnings;  // the warning lines, each ended by a line feed
  } cases[] = {
      {R"({"max-digest-length": 100})", "", "default", 100, false, "", ""},
      {R"({"max-digest-length": "1000000"})", "", "default", 1000000, false, "", ""},
      {R"({"max-digest-length": 1000000})", "parse error", "default", 0, false, "", ""},
      {R"({"max-digest-length": 2.5})", "parse error", "default", 0, false, "", ""},
      {R"({"max-digest-length": 1e30})", "parse error", "default", 0, false, "", ""},
      {R"({"flag": true})", "", "default", 2048, true, "", ""},
      {R"({"flag": "yes"})", "parse error", "default", 2048, false, "", ""},
      {R"({"list": "a,b"})", "", "default", 2048, false, "a,b", ""},
      {R"({"list": ""})", "empty list", "default", 2048, false, "", ""},
      {R"({"list": -0})", "", "default", 2048, false, "-0", ""},
      {R"({"text": -0})", "", "-0", 2048, false, "", ""},
      {R"({"text": "first", "text": "second"})", "", "second", 2048, false, "", ""},
      {"null", "", "default", 2048, false, "", ""},
      {"{}", "", "default", 2048, false, "", ""},
      {"[1]", "top level must be an object", "default", 2048, false, "", ""},
      {"\"str\"", "top level must be an object", "default", 2048, false, "", ""},
      // A member that names no option is skipped with a warning, and the
      // members beside it still apply.
      {R"({"unknown": 1, "text": "x"})", "", "x", 2048, false, "",
       "prog: ignoring \"unknown\": no such option\n"},
      {R"({"text": -0, "tab\tname": 1})", "", "-0", 2048, false, "", "prog: ignoring \"tab\\tname\": no such option\n"},
      // An array, an object or null reaches its option as its text form,
      // with a warning that says so.
      {R"({"list": ["a", "b"], "flag": true})", "", "default", 2048, true, "[a b]",
       "prog: \"list\": an option takes a string, number or boolean, not an array (write a list as one "
       "comma-separated string); the value is read as the text \"[a b]\"\n"},
      {R"({"text": null})", "", "<nil>", 2048, false, "",
       "prog: \"text\": an option takes a string, number or boolean, not null; the value is read as the "
       "text \"<nil>\"\n"},
      {R"({"text": {"b": 2, "a": [1, "x"]}})", "", "map[a:[1 x] b:2]", 2048, false, "",
       "prog: \"text\": an option takes a string, number or boolean, not an object; the value is read as "
       "the text \"map[a:[1 x] b:2]\"\n"},
      {R"({"max-digest-length": {"a": 1}})", "parse error", "default", 0, false, "",
       "prog: \"max-digest-length\": an option takes a string, number or boolean, not an object; the "
       "value is read as the text \"map[a:1]\"\n"},
      {R"({"text": -0, "list": [0, -0]})", "", "-0", 2048, false, "[0 -0]",
       "prog: \"list\": an option takes a string, number or boolean, not an array (write a list as one "
       "comma-separated string); the value is read as the text \"[0 -0]\"\n"},
  };
  for (const auto& c : cases) {
    Reader r;
    Status err = r.cfg.readJsonBuffer(c.json);
    if (*c.error == '\0') {
      // The message after << is evaluated only when the check fails, and err holds an error then.
      EXPECT_FALSE(err) << c.json << ": " << err->Message();
    } else {
      // Must be an ASSERT, because the next line dereferences err.
      ASSERT_TRUE(err) << c.json;
      EXPECT_NE(err->Message().find(c.error), std::string::npos) << c.json << ": " << err->Message();
    }
    EXPECT_EQ(r.text, c.text) << c.json;
    // A refused text leaves 0 in the integer variable, not the default 2048, so the failing rows
    // expect 0.
    EXPECT_EQ(r.number, c.number) << c.json;
    EXPECT_EQ(r.flag, c.flag) << c.json;
    EXPECT_EQ(r.list.String(), c.list) << c.json;
    // Joining the lines lets one comparison check their number, order and wording. Rows that fail
    // are compared too: a warning about an object value is recorded before the option refuses the
    // text.
    std::string warnings;
    for (const std::string& line : r.cfg.Warnings()) warnings += line + "\n";
    EXPECT_EQ(warnings, c.warnings) << c.json;
  }
}

TEST(ReadJsonBuffer, SkipsMarkedOptionsAndRecordsSources) {
  Reader r;
  // Setting the option directly marks it as set, as a stronger source would, so the file's value
  // must be passed over. No source is recorded for it, because applyJsonDocument writes that entry
  // only for options it sets itself.
  ASSERT_FALSE(r.cfg.flags().SetByName("text", "cli"));
  EXPECT_FALSE(r.cfg.readJsonBuffer(R"({"text": "file", "flag": true})"));
  EXPECT_EQ(r.text, "cli");
  EXPECT_TRUE(r.flag);
  EXPECT_EQ(r.cfg.Sources().count("text"), 0u);
  EXPECT_EQ(r.cfg.Sources().at("flag"), "cfgfile");
}

// Only a failed open can be an error here, and only when config-file is marked as set and
// strictness is on. The directory row passes even so: a directory can be opened for reading, but
// read then fails, and readFile treats that as nothing to apply.
TEST(ReadFile, MissingAndUnreadableFiles) {
  struct Case {
    const char* name;
    bool markConfigFile;
    bool strict;
    const char* path;  // relative to the directory; "" = the directory itself
    bool fails;
  } cases[] = {
      {"missing, not named", false, true, "missing.conf", false},
      {"missing, named and strict", true, true, "missing.conf", true},
      {"missing, named, not strict", true, false, "missing.conf", false},
      {"directory", true, true, "", false},
  };
  for (const auto& c : cases) {
    Reader r;
    if (c.markConfigFile) {
      // Only the mark matters; the value "x" is never opened, since readFile gets its path as an
      // argument.
      ASSERT_FALSE(r.cfg.flags().SetByName("config-file", "x"));
    }
    // Init has turned strictness on, so each row sets it explicitly afterwards.
    r.cfg.ConfigFileStrict = c.strict;
    const std::string path = r.dir + (*c.path ? "/" + std::string(c.path) : "");
    Status err = r.cfg.readFile(path);
    EXPECT_EQ(err.has_value(), c.fails) << c.name;
    if (err) {
      EXPECT_EQ(err->Message(), "open " + path + ": No such file or directory");
    }
  }
}

TEST(ReadFile, StrictnessFollowsEarlierFilesOfTheList) {
  Reader r;
  r.cap->args = {"--config-file=" + r.write("a.conf", R"({"config-file-strict": false})") + "," + r.dir +
                 "/missing.conf"};
  EXPECT_FALSE(r.cfg.Parse());
  Reader s;
  // This a.conf leaves strictness at the default from Init, true, so the missing second file must
  // stop Parse.
  s.cap->args = {"--config-file=" + s.write("a.conf", "{}") + "," + s.dir + "/missing.conf"};
  testing::attach(s.cfg, s.cap);
  Status err = s.cfg.Parse();
  ASSERT_TRUE(err);
  EXPECT_NE(err->Message().find("missing.conf: No such file or directory"), std::string::npos);
}

// An empty path cannot be opened, so the trailing comma fails or passes with strictness. An empty
// file does open, and fails later because empty text is not a JSON document. A document that is
// just null returns early with nothing set.
TEST(ReadFile, ListEdgeCasesThroughParse) {
  struct Case {
    const char* name;
    std::vector<std::string> argsAfter;  // appended after --config-file=LIST
    std::string list;                    // with {d} for the directory
    bool fails;
  } cases[] = {
      {"trailing comma names an empty path", {}, "{d}/a.conf,", true},
      {"trailing comma, not strict", {"--config-file-strict=false"}, "{d}/a.conf,", false},
      {"empty file fails", {}, "{d}/empty.conf", true},
      {"null file sets nothing", {}, "{d}/null.conf", false},
  };
  for (const auto& c : cases) {
    Reader r;
    r.write("a.conf", "{}");
    r.write("empty.conf", "");
    r.write("null.conf", "null");
    std::string list = c.list;
    // Replaces the three characters of "{d}" once; each list holds the mark exactly once, and
    // replace would throw if it were absent.
    list.replace(list.find("{d}"), 3, r.dir);
    r.cap->args = {"--config-file=" + list};
    r.cap->args.insert(r.cap->args.end(), c.argsAfter.begin(), c.argsAfter.end());
    testing::attach(r.cfg, r.cap);
    EXPECT_EQ(r.cfg.Parse().has_value(), c.fails) << c.name;
  }
}

TEST(ReadFile, DefaultFileMissingIsSilent) {
  Reader r;
  // Assigning the variable directly gives a default path without marking config-file as set, so
  // readFile stays silent when the file is missing. Naming the same path on the command line below
  // marks the option and turns the same absence into an error.
  r.cfg.ConfigFile = r.dir + "/ov-query-id.conf";
  EXPECT_FALSE(r.cfg.Parse());
  r.cap->args = {"--config-file=" + r.dir + "/ov-query-id.conf"};
  testing::attach(r.cfg, r.cap);
  EXPECT_TRUE(r.cfg.Parse());
}

// A file that is not usable JSON is named in the error, with the line and
// column of a syntax error; a value its option refuses is named with the
// option, and the option's own error ends the message.
TEST(ReadFile, ErrorsNameTheFile) {
  // The syntax error is placed where the literal breaks off: in the second line of the first row
  // the closing brace after "tru" is column 16. Refused values are quoted as the option received
  // them, so the number 1000000 appears as "1e+06".
  struct Case {
    const char* content;
    const char* want;  // after "<path>: "
  } cases[] = {
      {"{\"mode\": \"x\",\n \"decimal\": tru}",
       "parse error at line 2, column 16: syntax error while parsing value - invalid literal; "
       "last read: '\"decimal\": tru}'"},
      {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end "
           "of input; expected '[', '{', or a literal"},
      {"[1]", "cannot use a JSON array as configuration: the top level must be an object"},
      {"\xEF\xBB\xBF{}", "invalid character U+FEFF (byte-order mark) at the start of JSON input"},
      {"{\"max-digest-length\": \"abc\"}", "invalid value \"abc\" for option max-digest-length: parse error"},
      {"{\"max-digest-length\": 1000000}",
       "invalid value \"1e+06\" for option max-digest-length: parse error"},
      {"{\"max-digest-length\": \"99999999999999999999\"}",
       "invalid value \"99999999999999999999\" for option max-digest-length: value out of range"},
      {"{\"flag\": \"yes\\tno\"}", "invalid value \"yes\\tno\" for option flag: parse error"},
      {"{\"list\": \"\"}", "invalid value \"\" for option list: empty list"},
  };
  for (const auto& c : cases) {
    Reader r;
    const std::string path = r.write("ov-query-id.conf", c.content);
    Status err = r.cfg.readFile(path);
    ASSERT_TRUE(err) << c.content;
    // The directory differs on every run, so the expected text is built from the path and then
    // compared whole.
    EXPECT_EQ(err->Message(), path + ": " + c.want) << c.content;
  }
}

// The value of a sensitive option stays out of the message.
TEST(ReadFile, RefusedSensitiveValueIsNotShown) {
  Reader r;
  // Marking works after the option has been added, because the name is looked up only when the
  // message is put together.
  r.cfg.Sensitive({"max-digest-length"});
  const std::string path = r.write("ov-query-id.conf", R"({"max-digest-length": "s3cret"})");
  Status err = r.cfg.readFile(path);
  ASSERT_TRUE(err);
  // Both the value and its quotes are gone, while the option's name and its own error remain.
  EXPECT_EQ(err->Message(), path + ": invalid value for option max-digest-length: parse error");
}

// Through Parse the files are read twice (the dry pass and the real one),
// and a file may be named twice; each member warned about still gives one
// warning. Strictness is about opening files only, so it turns none of them
// into an error; a member's warning stands even when a stronger source set
// its option.
TEST(ReadFile, SkippedMembersWarnOnceThroughParse) {
  for (const char* strict : {"true", "false"}) {
    Reader r;
    const std::string path = r.write("a.conf", R"({"shwo-digest": true, "list": ["limit"], "text": null,
                                                   "flag": true})");
    // The file is listed twice, and text is also set by the stronger command line, so the file's
    // null for it must be warned about but not applied.
    r.cap->args = {"--config-file=" + path + "," + path, std::string("--config-file-strict=") + strict,
                   "--text=cli"};
    testing::attach(r.cfg, r.cap);
    ASSERT_FALSE(r.cfg.Parse()) << strict;
    // Lines follow the byte order of the member names, not their order in the file: list,
    // shwo-digest, text. The member flag has a usable value and adds no line.
    EXPECT_EQ(r.cap->err,
              "prog: " + path + ": \"list\": an option takes a string, number or boolean, not an array "
              "(write a list as one comma-separated string); the value is read as the text \"[limit]\"\n"
              "prog: " + path + ": ignoring \"shwo-digest\": no such option\n"
              "prog: " + path + ": \"text\": an option takes a string, number or boolean, not null; the "
              "value is read as the text \"<nil>\"\n") << strict;
    // The array is not split into items; the option gets its text form as a single piece, brackets
    // included.
    EXPECT_EQ(r.list.String(), "[limit]") << strict;
    EXPECT_EQ(r.text, "cli") << strict;
    EXPECT_TRUE(r.flag) << strict;
  }
}

// A generated file may hold any number of members this program does not
// know. Each file names twenty of them and counts the rest in one line; the
// members that do name an option still apply, and the dry pass, the real
// pass and a file named twice add no line twice.
TEST(ReadFile, UnknownMembersAreWarnedAboutBoundedPerFile) {
  Reader r;
  const auto unknownName = [](int i) {
    std::string digits = std::to_string(i);
    // Padding to six digits makes byte order equal to numeric order, so the twenty names shown are
    // 0 to 19. Without it "unknown-10" would sort before "unknown-2". The count must stay below a
    // million, or the subtraction would wrap around.
    return "unknown-" + std::string(6 - digits.size(), '0') + digits;
  };
  const auto fileWithUnknown = [&](const std::string& file, int count) {
    // The array gives a warning about a known option, which must not use up one of the twenty
    // lines kept for unknown names.
    std::string json = R"({"list": ["a"], "text": "kept")";
    for (int i = 0; i < count; ++i) json += ",\"" + unknownName(i) + "\": " + std::to_string(i);
    return r.write(file, json + "}");
  };
  const std::string big = fileWithUnknown("big.conf", 100000);
  // One more than the limit, for the singular wording: 21 - 20 leaves "1 more unknown key". The
  // big file leaves 100000 - 20, printed as 99,980.
  const std::string small = fileWithUnknown("small.conf", 21);
  r.cap->args = {"--config-file=" + big + "," + small + "," + big};
  testing::attach(r.cfg, r.cap);
  ASSERT_FALSE(r.cfg.Parse());

  std::string want;
  // The big file is named twice on the command line but expected once, where it is first read.
  for (const std::string& path : {big, small}) {
    // This line comes first for each file because "list" sorts before "unknown-".
    want += "prog: " + path + ": \"list\": an option takes a string, number or boolean, not an array (write a "
            "list as one comma-separated string); the value is read as the text \"[a]\"\n";
    for (int i = 0; i < 20; ++i) want += "prog: " + path + ": ignoring \"" + unknownName(i) + "\": no such option\n";
    want += "prog: " + path + (path == big ? ": ... and 99,980 more unknown keys\n" : ": ... and 1 more unknown key\n");
  }
  EXPECT_EQ(r.cap->err, want);
  EXPECT_EQ(r.text, "kept");
  EXPECT_EQ(r.list.String(), "[a]");
  EXPECT_EQ(r.cfg.Sources().at("text"), "cfgfile");
}

// Up to twenty unknown members each have their line and no count follows.
TEST(ReadJsonBuffer, UnknownMemberCountLine) {
  struct Case {
    int unknown;
    const char* lastLine;
  } cases[] = {
      {1, "prog: ignoring \"u0\": no such option"},
      {20, "prog: ignoring \"u9\": no such option"},  // names in ascending order: u0, u1, u10 ... u19, u2 ...
      {21, "prog: ... and 1 more unknown key"},
      {1020, "prog: ... and 1,000 more unknown keys"},
  };
  for (const auto& c : cases) {
    Reader r;
    std::string json = R"({"flag": true)";
    for (int i = 0; i < c.unknown; ++i) json += ",\"u" + std::to_string(i) + "\": 1";
    // Names carry no padding here, so "u9" is the last of the twenty in byte order.
    ASSERT_FALSE(r.cfg.readJsonBuffer(json + "}")) << c.unknown;
    EXPECT_TRUE(r.flag) << c.unknown;
    // At most twenty names plus one count line: 20 unknown members give 20 lines, while 21 and
    // 1020 both give 21.
    EXPECT_EQ(r.cfg.Warnings().size(), static_cast<size_t>(std::min(c.unknown, 21))) << c.unknown;
    EXPECT_EQ(r.cfg.Warnings().back(), c.lastLine) << c.unknown;
  }
}

// A name or a value of any length is named in a warning by its first 256
// bytes and its length.
TEST(ReadJsonBuffer, LongNamesAndValuesAreClippedInWarnings) {
  Reader r;
  const std::string longName(300, 'n');
  std::string items;
  // A hundred items of nine letters, with 99 spaces between them and two brackets around them,
  // render to 900 + 99 + 2 = 1001 bytes, the length quoted below.
  for (int i = 0; i < 100; ++i) items += (i == 0 ? "\"" : ", \"") + std::string(9, static_cast<char>('a' + i % 26)) + "\"";
  ASSERT_FALSE(r.cfg.readJsonBuffer("{\"" + longName + "\": 1, \"list\": [" + items + "]}"));
  // Stops the test here if a line is missing, before the two are indexed.
  ASSERT_EQ(r.cfg.Warnings().size(), 2u);
  // The expected start is taken from the option itself, which receives the whole text; only the
  // warning is clipped.
  EXPECT_EQ(r.cfg.Warnings()[0],
            "prog: \"list\": an option takes a string, number or boolean, not an array (write a list as one "
            "comma-separated string); the value is read as the text \"" +
                r.list.String().substr(0, 256) + "\"... (1,001 bytes)");
  EXPECT_EQ(r.cfg.Warnings()[1], "prog: ignoring \"" + std::string(256, 'n') + "\"... (300 bytes): no such option");
  EXPECT_EQ(r.list.String().size(), 1001u);
}

TEST(ReadFile, HugeDeviceIsRefused) {
  Reader r;
  // The device never reports an end, so readFile returns only because it stops once the content
  // would pass 64 MiB. Unlike a failed read, this is an error whatever the strictness.
  Status err = r.cfg.readFile("/dev/zero");
  ASSERT_TRUE(err);
  EXPECT_NE(err->Message().find("larger than"), std::string::npos);
}

}  // namespace
}  // namespace ov::config
