/*
 * Drives whole Parse runs against a captured host, temporary files and a fake parameter store, and
 * checks values, recorded sources, output and warnings. Program builds a small option set; a test
 * fills its cap and store, then calls parse, or parseExpectingExit when the run should end in an
 * exit. Many expectations depend on Parse working in two passes: the dry pass resets the set marks
 * and recorded sources but leaves option values behind, and the real pass then applies the sources
 * from strongest to weakest.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "config/config.h"
#include "config/fake_ssm.h"
#include "config/test_host.h"

namespace ov::config {
namespace {

using testing::Captured;
using testing::ExitCalled;
using testing::FakeClient;
using testing::FakeStore;
using testing::param;

namespace fs = std::filesystem;

// A temporary directory of configuration files, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a string literal.
    char tmpl[] = "/tmp/ov-config-test-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string write(const std::string& name, const std::string& content) const {
    std::string p = path_ + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a parser can open it.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A program like the tool: a few options of different kinds, OV_ prefix,
// a default configuration file that does not exist.
struct Program {
  // Declared before cfg because the constructor takes the default configuration path from it. The
  // directory is removed when the Program ends.
  TempDir dir;
  std::shared_ptr<Captured> cap = std::make_shared<Captured>();
  FakeStore store;
  Config cfg;
  long maxLen = 2048;
  std::string mode = "mssql";
  bool decimal = false;
  StringSlice stop;
  Bundle preset{{{"fast", {"max-digest-length=7", "decimal"}}}};

  Program() {
    cfg.Name = "prog";
    cfg.Version = "1.0";
    cfg.BuildVersion = "# Built now";
    cfg.EnvPrefix = "OV";
    cfg.ConfigFile = dir.path("default.conf");
    cfg.Init();
    cfg.Add(&maxLen, "max-digest-length", "Max length");
    cfg.Add(&mode, "mode", "Mode");
    cfg.Add(&decimal, "decimal", "Decimal");
    cfg.Add(&stop, "digest-stopwords", "Stop words");
    cfg.Add(&preset, "preset", "Preset");
    // The lambda holds this, so a Program must not be copied or moved while cap can still call it.
    cap->newClient = [this](std::string&) { return std::make_unique<FakeClient>(&store); };
  }
  Status parse() {
    // The host is attached only here, which lets a test fill cap after construction.
    testing::attach(cfg, cap);
    return cfg.Parse();
  }
  // Runs Parse and gives the exit status it asked for, or -1.
  int parseExpectingExit(Status* err = nullptr) {
    // The captured exit is an exception, so nothing after host.exit runs in the parser. In that
    // case err keeps the caller's value.
    try {
      Status e = parse();
      if (err) *err = e;
    } catch (const ExitCalled& e) {
      return e.status;
    }
    return -1;
  }
};

// The prefix must match "OV_" exactly, case included, while the rest is lowercased with "_" turned
// into "-". The first "=" splits the entry, so OV_A=b=c gives "b=c", and of two entries for one
// option the later wins. OV_=z passes with an empty name.
TEST(Normalize, Table) {
  Config cfg;
  cfg.EnvPrefix = "OV";
  Settings got = cfg.Normalize({"OV_MAX_DIGEST_LENGTH=100", "OV_max_digest_length=200", "ov_MODE=x",
                                "OV_SHOW-VERB=true", "OV_A=b=c", "OV_EMPTY=", "OV_NOEQUALS", "PATH=/bin",
                                "OVX_MODE=y", "OV_=z"});
  EXPECT_EQ(got, (Settings{{"max-digest-length", "200"},
                           {"show-verb", "true"},
                           {"a", "b=c"},
                           {"empty", ""},
                           {"", "z"}}));
}

// Each case makes several sources compete for one option and checks both the value and the source
// recorded for it. For "environment beats environment bundle", the dry pass finds that preset
// selects 7, but the real pass sets 100 first and marks the option, so the bundle's 7 is skipped.
TEST(Parse, PrecedenceOfSources) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string fileA, fileB;  // JSON content; empty = no file
    bool store;                // the store sets 600 under /p/
    long want;
    const char* source;
  } cases[] = {
      {"command line beats all", {"--max-digest-length=200"}, {"OV_MAX_DIGEST_LENGTH=100"},
       R"({"max-digest-length": 300})", R"({"max-digest-length": 400})", true, 200, "cmdline"},
      {"environment beats files", {}, {"OV_MAX_DIGEST_LENGTH=100"}, R"({"max-digest-length": 300})",
       R"({"max-digest-length": 400})", true, 100, "environ"},
      {"earlier file beats later", {}, {}, R"({"max-digest-length": 300})",
       R"({"max-digest-length": 400})", true, 300, "cfgfile"},
      {"later file fills in", {}, {}, R"({"mode": "x"})", R"({"max-digest-length": 400})", true, 400,
       "cfgfile"},
      {"store last", {}, {}, "", "", true, 600, "awsps"},
      {"default", {}, {}, "", "", false, 2048, ""},
      {"command-line bundle beats environment", {"-preset=fast"}, {"OV_MAX_DIGEST_LENGTH=100"}, "", "",
       true, 7, "cmdline"},
      {"environment beats environment bundle", {}, {"OV_PRESET=fast", "OV_MAX_DIGEST_LENGTH=100"}, "", "",
       false, 100, "environ"},
      {"environment bundle beats files", {}, {"OV_PRESET=fast"}, R"({"max-digest-length": 300})", "",
       false, 7, "environ"},
      {"file bundle beats store", {}, {}, R"({"preset": "fast"})", "", true, 7, "cfgfile"},
      {"rejected environment value lets the file set it", {}, {"OV_MAX_DIGEST_LENGTH=abc"},
       R"({"max-digest-length": 300})", "", false, 300, "cfgfile"},
  };
  for (const auto& c : cases) {
    Program p;
    p.cap->args = c.args;
    p.cap->env = c.env;
    std::string files;
    if (!c.fileA.empty()) files = p.dir.write("a.conf", c.fileA);
    if (!c.fileB.empty()) files += "," + p.dir.write("b.conf", c.fileB);
    // The files are named through the environment, which both passes read; a case with only fileB
    // would produce a list that starts with a comma.
    if (!files.empty()) p.cap->env.push_back("OV_CONFIG_FILE=" + files);
    if (c.store) {
      p.cap->env.push_back("OV_PARAMETER_STORE_PREFIX=/p");
      p.store.pages["/p/"] = {{{param("/p/max-digest-length", "600")}, std::nullopt}};
    }
    Status err = p.parse();
    ASSERT_FALSE(err) << c.name << ": " << err->Message();
    EXPECT_EQ(p.maxLen, c.want) << c.name;
    auto src = p.cfg.Sources().find("max-digest-length");
    // An option that kept its default has no entry in Sources, which the cases write as an empty
    // source.
    EXPECT_EQ(src == p.cfg.Sources().end() ? "" : src->second, c.source) << c.name;
  }
}

// The failed conversion overwrites 2048 with 0 but leaves the option unmarked, so a weaker source
// could still set it. The unknown name is ignored as well.
TEST(Parse, RejectedEnvironmentValueIsIgnoredAndLeavesZero) {
  Program p;
  p.cap->env = {"OV_MAX_DIGEST_LENGTH=abc", "OV_NO_SUCH_OPTION=1"};
  EXPECT_FALSE(p.parse());
  EXPECT_EQ(p.maxLen, 0);
  EXPECT_FALSE(p.cfg.flagWasSet("max-digest-length"));
}

// The dry pass already parses the arguments, so this error comes back before any other source is
// read.
TEST(Parse, CommandLineErrorsAreReturned) {
  Program p;
  p.cap->args = {"--mode"};
  Status err = p.parse();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(), "flag needs an argument: -mode");
}

TEST(Parse, EnvPrefixWithEqualsFails) {
  Program p;
  p.cfg.EnvPrefix = "A=B";
  Status err = p.parse();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(), "invalid character in environment prefix: '='");
}

TEST(Parse, ExplicitEmptyListIgnoresProcessArguments) {
  Program p;
  p.cap->args = {"--max-digest-length=5"};
  testing::attach(p.cfg, p.cap);
  // The given list takes the place of host.args, so the length from the process arguments stays
  // unread and the source is recorded as "args".
  EXPECT_FALSE(p.cfg.Parse(std::vector<std::string>{"--mode=x"}));
  EXPECT_EQ(p.maxLen, 2048);
  EXPECT_EQ(p.mode, "x");
  EXPECT_EQ(p.cfg.Sources().at("mode"), "args");
}

// The real pass tests the version requests right after the command line, before it reads the
// environment or files. Those two still work because the dry pass leaves their true value in
// place, and --version=false overwrites it in time. The store is read only after the test, so its
// value comes too late.
TEST(Parse, VersionRequests) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string file;
    bool storeVersion;
    int exit;
    const char* out;
  } cases[] = {
      {"command line", {"--version"}, {}, "", false, 0, "prog version 1.0\n"},
      {"environment", {}, {"OV_VERSION=true"}, "", false, 0, "prog version 1.0\n"},
      {"configuration file", {}, {}, R"({"version": true})", false, 0, "prog version 1.0\n"},
      {"parameter store does not", {}, {}, "", true, -1, ""},
      {"command line false beats environment", {"--version=false"}, {"OV_VERSION=true"}, "", false, -1,
       ""},
      {"build version", {"-build-version"}, {}, "", false, 0, "# Built now\n"},
      {"version before build version", {"-build-version", "-version"}, {}, "", false, 0,
       "prog version 1.0\n"},
  };
  for (const auto& c : cases) {
    Program p;
    p.cap->args = c.args;
    p.cap->env = c.env;
    if (!c.file.empty()) p.cap->env.push_back("OV_CONFIG_FILE=" + p.dir.write("v.conf", c.file));
    if (c.storeVersion) {
      p.cap->env.push_back("OV_PARAMETER_STORE_PREFIX=/p/");
      p.store.pages["/p/"] = {{{param("/p/version", "true")}, std::nullopt}};
    }
    Status err;
    EXPECT_EQ(p.parseExpectingExit(&err), c.exit) << c.name;
    EXPECT_FALSE(err) << c.name;
    EXPECT_EQ(p.cap->out, c.out) << c.name;
  }
}

// The dry pass reads the configuration files before any request is answered, so a broken file
// returns an error and prints nothing.
TEST(Parse, BrokenFileFailsHelpAndVersion) {
  for (const char* arg : {"--help", "--version", "--help-json"}) {
    Program p;
    p.cap->args = {arg};
    p.cap->env = {"OV_CONFIG_FILE=" + p.dir.write("bad.conf", "{")};
    Status err;
    EXPECT_EQ(p.parseExpectingExit(&err), -1) << arg;
    EXPECT_TRUE(err) << arg;
    EXPECT_EQ(p.cap->out, "") << arg;
  }
}

// Unlike the version, help waits until all sources are applied, so the listing shows the value
// from the environment.
TEST(Parse, HelpRequestsPrintAfterAllSources) {
  Program p;
  p.cap->args = {"-h"};
  p.cap->env = {"OV_MODE=from-env"};
  EXPECT_EQ(p.parseExpectingExit(), 0);
  EXPECT_NE(p.cap->out.find("  -mode                        \"from-env\"\n"), std::string::npos) << p.cap->out;
  EXPECT_EQ(p.cap->out.find("-build-version"), std::string::npos);

  Program q;
  // The JSON request is tested first, so it wins when both are given.
  q.cap->args = {"--help", "--help-json"};
  EXPECT_EQ(q.parseExpectingExit(), 0);
  EXPECT_EQ(q.cap->out.rfind("{\"name\":\"prog\",", 0), 0u) << q.cap->out;
}

TEST(Parse, ConfigFileOfTheDryPassComesFromTheEnvironment) {
  // The dry pass reads the environment's list, the real pass the command
  // line's: a value only the dry-pass file gives stays as the fallback.
  Program p;
  const std::string envFile = p.dir.write("env.conf", R"({"mode": "from-env-file"})");
  const std::string cliFile = p.dir.write("cli.conf", R"({"decimal": true})");
  // In the dry pass the marks are cleared after the command line, so the environment's list
  // replaces cliFile and env.conf sets mode. In the real pass config-file is already marked when
  // the environment is applied, so only cli.conf is read.
  p.cap->args = {"--config-file=" + cliFile};
  p.cap->env = {"OV_CONFIG_FILE=" + envFile};
  EXPECT_FALSE(p.parse());
  EXPECT_EQ(p.mode, "from-env-file");
  EXPECT_TRUE(p.decimal);
  EXPECT_EQ(p.cfg.ConfigFile, cliFile);
  // The dry pass clears the sources at its end, so a value it left behind has none.
  EXPECT_EQ(p.cfg.Sources().count("mode"), 0u);

  // A broken file of the dry pass fails although the real pass skips it.
  Program q;
  q.cap->args = {"--config-file=" + q.dir.write("ok.conf", "{}")};
  q.cap->env = {"OV_CONFIG_FILE=" + q.dir.write("bad.conf", "[")};
  EXPECT_TRUE(q.parse());
}

TEST(Parse, ParameterStoreClientFailures) {
  Program p;
  p.cap->args = {"--parameter-store-prefix=/x"};
  // A text the factory puts in err becomes the error; with none, as in the next block, a general
  // message stands in.
  p.cap->newClient = [](std::string& err) -> std::unique_ptr<ssm::Client> {
    err = "no region configured";
    return nullptr;
  };
  Status err = p.parse();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(), "no region configured");

  Program q;
  q.cap->args = {"--parameter-store-prefix=/x"};
  q.cap->newClient = [](std::string&) -> std::unique_ptr<ssm::Client> { return nullptr; };
  err = q.parse();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(), "failed to create ssm client");

  // Without a prefix no client is made.
  Program r;
  // This factory would fail if it were called, so a successful parse shows that no client was
  // requested.
  r.cap->newClient = [](std::string&) -> std::unique_ptr<ssm::Client> { return nullptr; };
  EXPECT_FALSE(r.parse());
  EXPECT_EQ(r.cfg.ssmClient, nullptr);
}

TEST(Parse, StoreValuesThatAreRejectedOrUnknownAreIgnored) {
  Program p;
  p.cap->args = {"--parameter-store-prefix=/p/"};
  p.store.pages["/p/"] = {{{param("/p/max-digest-length", "abc"), param("/p/unknown", "1"),
                            param("/p/mode", "pgsql")},
                           std::nullopt}};
  EXPECT_FALSE(p.parse());
  EXPECT_EQ(p.mode, "pgsql");
  EXPECT_EQ(p.maxLen, 0);  // what the failed conversion left
}

// Rejected environment and store values are still ignored, with the same
// results, but each gives one warning line, once per run, texts quoted as in
// the usage listing and values of sensitive options not shown.
TEST(Parse, RejectedValuesGiveOneWarningEach) {
  Program p;
  long secretNumber = 5;
  Byte secretByte;
  p.cfg.Add(&secretNumber, "secret-number", "Secret");
  p.cfg.Add(&secretByte, "secret-byte", "Secret byte");
  p.cfg.Sensitive({"secret-number", "secret-byte"});
  p.cap->args = {"--parameter-store-prefix=/p"};
  // The later OV_MAX_DIGEST_LENGTH wins, so the valid 1 is never tried. The warning for decimal
  // must repeat the variable as spelled here, in mixed case.
  p.cap->env = {"OV_decimal=maybe",        "OV_MAX_DIGEST_LENGTH=1",   "OV_MAX_DIGEST_LENGTH=x\ty\"",
                "OV_SECRET_NUMBER=hunter2", "OV_SECRET_BYTE=hunter22",  "OV_NO_SUCH_OPTION=1",
                "OV_MODE=fine"};
  p.store.pages["/p/"] = {{{param("/p/max-digest-length", "12x"), param("/p/decimal", "true"),
                            param("/p/unknown", "1"), param("/p/secret-number", "swordfish")},
                           std::nullopt}};
  ASSERT_FALSE(p.parse());
  EXPECT_EQ(p.maxLen, 0);   // what the failed conversions left
  EXPECT_TRUE(p.decimal);   // a weaker source still sets what a rejected value left unset
  EXPECT_EQ(p.mode, "fine");
  // The lines follow option names within each source, environment first. The dry pass collects no
  // rejections, so nothing appears twice. A sensitive option keeps its error text unless that text
  // contains the value, as it does for secret-byte, where "value rejected" replaces it.
  EXPECT_EQ(p.cap->err,
            "prog: ignoring OV_decimal=\"maybe\": parse error\n"
            "prog: ignoring OV_MAX_DIGEST_LENGTH=\"x\\ty\\\"\": parse error\n"
            "prog: ignoring OV_SECRET_BYTE (value not shown): value rejected\n"
            "prog: ignoring OV_SECRET_NUMBER (value not shown): parse error\n"
            "prog: ignoring parameter /p/max-digest-length=\"12x\": parse error\n"
            "prog: ignoring parameter /p/secret-number (value not shown): parse error\n");
  // The first text is also the start of "hunter22", so one search covers both environment secrets.
  for (const char* secret : {"hunter2", "swordfish"})
    EXPECT_EQ(p.cap->err.find(secret), std::string::npos) << secret;
  EXPECT_EQ(p.cfg.Warnings().size(), 6u);
}

TEST(Parse, WarningsAreShownBeforeTheUsageAndOnFailure) {
  Program p;
  p.cap->args = {"--help"};
  p.cap->env = {"OV_DECIMAL=maybe"};
  // Exit leaves Parse by an exception and skips its final showWarnings, so the warnings must
  // already be out before the usage is printed.
  EXPECT_EQ(p.parseExpectingExit(), 0);
  EXPECT_EQ(p.cap->err, "prog: ignoring OV_DECIMAL=\"maybe\": parse error\n");

  // A failure after the environment was read still shows its warnings.
  Program q;
  q.cap->env = {"OV_DECIMAL=maybe", "OV_PARAMETER_STORE_PREFIX=/p"};
  q.store.failures["/p/"] = "AccessDeniedException";
  Status err = q.parse();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(), "AccessDeniedException");
  EXPECT_EQ(q.cap->err, "prog: ignoring OV_DECIMAL=\"maybe\": parse error\n");
}

}  // namespace
}  // namespace ov::config
