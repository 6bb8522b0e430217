/*
 * Runs the tool's start-up in process and checks what comes out of it: settings and engine, error
 * messages, or a listing and an exit status. Startup ties the pieces together: its constructor
 * attaches a fake host that records output and turns an exit into an exception, and run calls
 * setup and translates that exception into exitStatus. What a test changes in the host or the
 * config has to be changed between the two. The listings are compared whole with the golden texts,
 * so a new option or a reworded description must be entered there too.
 */
#include "tools/ov-query-id/setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "config/fake_ssm.h"
#include "config/test_host.h"
#include "digest/settings.h"
#include "engine/engine.h"
#include "tools/ov-query-id/license.h"
#include "tests/support/test_fds.h"

namespace ov::tool {
namespace {

using config::testing::Captured;
using config::testing::ExitCalled;

// The full listings of the tool with no configuration but the requests
// themselves (--help-secret with --license; --help; --help-json with
// OV_MODE=redis in the environment, which changes no default) and the
// configuration file moved after registration, so only its current value
// differs from its default.
constexpr std::string_view kHelpSecret = R"golden(ov-query-id is a filter that turns database query texts into stable query IDs.

Usage: ov-query-id [options] [FILE...]
Reads the records of each FILE in turn, or of standard input when no FILE is given or FILE is -.

  -build-version="false"       Show build version and exit
  -collapse-select-tables="false"
                               When digesting, collapse tables referenced in SELECT statements [SELECT..FROM]
  -collapse-tables-regexp-select=""
                               When digesting, collapse tables from SELECT when query matches regexp
  -collapse-where-cond-regexp=""
                               When digesting, collapse the conditions referenced in the WHERE clause when query matches regexp
  -collapse-where-conditions="false"
                               When digesting, collapse the conditions referenced in the WHERE clause of statements
  -config-file="/etc/orvanta/ov-query-id.conf"
                               Read configuration from this array of files
  -config-file-strict="true"   Return an error if any of config-file files don't exist or can't be read from
  -decimal="false"             Print the resulting query ID in base 10, rather than base 16
  -digest-flag-triggers=""     A comma-delimited list of strings to search for when digesting queries. If a match is found, apply the flags specified by the --trigger-flags option.
  -digest-hex-in-object-names="true"
                               Digest hex values in object names (disabling only supported in SQL dbs)
  -digest-pfx-collapse="temp_,tmp_"
                               List of comma separated prefixes that trigger aggresive digesting of the rest of the identifier
  -digest-protect-regexp=""    When digesting, protect literals that match the regexp
  -digest-stopwords=""         List of comma separated words that trigger digest truncation
  -digest-tags="no"            Whether to digest tag components
  -extra-fields="0"            Number of fields to pass through; field-sep ignored after this many
  -field-sep="\t"              Field separator; used only when extra-fields > 0
  -h="false"                   Show this usage message
  -help="false"                Show this usage message
  -help-json="false"           Show this usage message as JSON
  -help-secret="false"         Print all configuration options
  -license="false"             Print the usage terms of this program
  -max-digest-length="2048"    Max length of query text to be digested (-1=infinite)
  -mode="mssql"                Digest mode: mssql (default), mysql, pgsql, redis
  -parameter-store-prefix=""   Parameter store prefixes comma separated
  -record-sep="\x00"           Record (query) separator; as char or base 2, 8, 10 or 16 integer
  -redis-commands="classic"    Redis command table: classic (default, 154 commands), current (adds those of Redis 8 and Valkey 8)
  -show-digest="false"         Whether to print the digested query
  -show-tags="false"           Whether to print tags detected for the query (when available)
  -show-verb="false"           Whether to print the verb detected for the query
  -strip-case="false"          When digesting, remove CASE..END content
  -strip-columns-regexp=""     When digesting, strip columns from INSERT/SELECT/UPDATE when query matches regexp
  -strip-columns-regexp-insert=""
                               When digesting, strip columns from INSERT when query matches regexp
  -strip-columns-regexp-select=""
                               When digesting, strip columns from SELECT when query matches regexp
  -strip-columns-regexp-update=""
                               When digesting, strip columns from UPDATE when query matches regexp
  -strip-insert-columns="false"
                               When digesting, strip columns from INSERT
  -strip-select-columns="false"
                               When digesting, strip columns from SELECT [SELECT..FROM]
  -strip-update-columns="false"
                               When digesting, strip columns from UPDATE [SET..WHERE]
  -threads="1"                 Number of threads digesting records; 0 = one per online CPU
  -trigger-flags="collapse-columns"
                               Specify whether to collapse columns, tables, or both when a digest trigger is matched.
  -truncate-multi-statements="false"
                               When digesting, keep only the first statement
  -version="false"             Show version and exit

  Flag                         Current value
--------------------------------------------
  -build-version               "false"
  -collapse-select-tables      "false"
  -collapse-tables-regexp-select ""
  -collapse-where-cond-regexp  ""
  -collapse-where-conditions   "false"
  -config-file                 "/nonexistent/ov-query-id.conf"
  -config-file-strict          "true"
  -decimal                     "false"
  -digest-flag-triggers        ""
  -digest-hex-in-object-names  "true"
  -digest-pfx-collapse         "temp_,tmp_"
  -digest-protect-regexp       ""
  -digest-stopwords            ""
  -digest-tags                 "no"
  -extra-fields                "0"
  -field-sep                   "\t"
  -h                           "false"
  -help                        "false"
  -help-json                   "false"
  -help-secret                 "true"
  -license                     "true"
  -max-digest-length           "2048"
  -mode                        "mssql"
  -parameter-store-prefix      ""
  -record-sep                  "\x00"
  -redis-commands              "classic"
  -show-digest                 "false"
  -show-tags                   "false"
  -show-verb                   "false"
  -strip-case                  "false"
  -strip-columns-regexp        ""
  -strip-columns-regexp-insert ""
  -strip-columns-regexp-select ""
  -strip-columns-regexp-update ""
  -strip-insert-columns        "false"
  -strip-select-columns        "false"
  -strip-update-columns        "false"
  -threads                     "1"
  -trigger-flags               "collapse-columns"
  -truncate-multi-statements   "false"
  -version                     "false"
)golden";

// Lists fewer options than kHelpSecret: those for digesting, collapsing and stripping are left
// out, as are build-version, h and help-secret, while mode and redis-commands stay. Moving an
// option between the two groups changes this text and kHelpJson, but not kHelpSecret. The usage
// part shows defaults and the table below it current values, so -help is "false" above and "true"
// below.
constexpr std::string_view kHelp = R"golden(ov-query-id is a filter that turns database query texts into stable query IDs.

Usage: ov-query-id [options] [FILE...]
Reads the records of each FILE in turn, or of standard input when no FILE is given or FILE is -.

  -config-file="/etc/orvanta/ov-query-id.conf"
                               Read configuration from this array of files
  -config-file-strict="true"   Return an error if any of config-file files don't exist or can't be read from
  -decimal="false"             Print the resulting query ID in base 10, rather than base 16
  -extra-fields="0"            Number of fields to pass through; field-sep ignored after this many
  -field-sep="\t"              Field separator; used only when extra-fields > 0
  -help="false"                Show this usage message
  -help-json="false"           Show this usage message as JSON
  -license="false"             Print the usage terms of this program
  -mode="mssql"                Digest mode: mssql (default), mysql, pgsql, redis
  -parameter-store-prefix=""   Parameter store prefixes comma separated
  -record-sep="\x00"           Record (query) separator; as char or base 2, 8, 10 or 16 integer
  -redis-commands="classic"    Redis command table: classic (default, 154 commands), current (adds those of Redis 8 and Valkey 8)
  -show-digest="false"         Whether to print the digested query
  -show-tags="false"           Whether to print tags detected for the query (when available)
  -show-verb="false"           Whether to print the verb detected for the query
  -threads="1"                 Number of threads digesting records; 0 = one per online CPU
  -version="false"             Show version and exit

  Flag                         Current value
--------------------------------------------
  -config-file                 "/nonexistent/ov-query-id.conf"
  -config-file-strict          "true"
  -decimal                     "false"
  -extra-fields                "0"
  -field-sep                   "\t"
  -help                        "true"
  -help-json                   "false"
  -license                     "false"
  -mode                        "mssql"
  -parameter-store-prefix      ""
  -record-sep                  "\x00"
  -redis-commands              "classic"
  -show-digest                 "false"
  -show-tags                   "false"
  -show-verb                   "false"
  -threads                     "1"
  -version                     "false"
)golden";

constexpr std::string_view kHelpJson = R"golden({"name":"ov-query-id","version":"1.9.124","synopsis":"a filter that turns database query texts into stable query IDs.\n\nUsage: ov-query-id [options] [FILE...]\nReads the records of each FILE in turn, or of standard input when no FILE is given or FILE is -.","buildVersion":"# Built test","options":[{"name":"config-file","description":"Read configuration from this array of files","default":"/etc/orvanta/ov-query-id.conf"},{"name":"config-file-strict","description":"Return an error if any of config-file files don't exist or can't be read from","default":"true"},{"name":"decimal","description":"Print the resulting query ID in base 10, rather than base 16","default":"false"},{"name":"extra-fields","description":"Number of fields to pass through; field-sep ignored after this many","default":"0"},{"name":"field-sep","description":"Field separator; used only when extra-fields > 0","default":"\t"},{"name":"help","description":"Show this usage message","default":"false"},{"name":"help-json","description":"Show this usage message as JSON","default":"false"},{"name":"license","description":"Print the usage terms of this program","default":"false"},{"name":"mode","description":"Digest mode: mssql (default), mysql, pgsql, redis","default":"mssql"},{"name":"parameter-store-prefix","description":"Parameter store prefixes comma separated","default":""},{"name":"record-sep","description":"Record (query) separator; as char or base 2, 8, 10 or 16 integer","default":"\u0000"},{"name":"redis-commands","description":"Redis command table: classic (default, 154 commands), current (adds those of Redis 8 and Valkey 8)","default":"classic"},{"name":"show-digest","description":"Whether to print the digested query","default":"false"},{"name":"show-tags","description":"Whether to print tags detected for the query (when available)","default":"false"},{"name":"show-verb","description":"Whether to print the verb detected for the query","default":"false"},{"name":"threads","description":"Number of threads digesting records; 0 = one per online CPU","default":"1"},{"name":"version","description":"Show version and exit","default":"false"}]}
)golden";

// Runs the tool's start-up with the given arguments and environment.
struct Startup {
  std::shared_ptr<Captured> cap = std::make_shared<Captured>();
  config::Config cfg;
  ToolOptions opts;
  ToolSettings settings;
  // -1 means that start-up asked for no exit; the statuses expected of listings are 0 and 1.
  int exitStatus = -1;

  Startup(std::vector<std::string> args, std::vector<std::string> env = {}) {
    cap->args = std::move(args);
    cap->env = std::move(env);
    config::testing::attach(cfg, cap);
    initToolConfig(cfg);
    // Both fields are overwritten after initToolConfig, which sets them itself. The fixed stamp
    // keeps the listings the same in every build, and the missing file keeps a configuration
    // installed on the test machine out of the results. That it is missing is no error, as
    // NoOptionsGivesTheDefaults expects.
    cfg.BuildVersion = "# Built test";
    cfg.ConfigFile = "/nonexistent/ov-query-id.conf";
  }
  // Gives the error of setup, or nullopt both when setup finished and when it asked for an exit. A
  // test of a listing therefore has to look at exitStatus as well, since an empty result alone
  // does not prove that anything was printed.
  config::Status run() {
    // The fake exit must not return, just as a real one would not: the exception leaves setup at
    // the point of the call, before an engine is created.
    try {
      return setup(cfg, opts, settings);
    } catch (const ExitCalled& e) {
      exitStatus = e.status;
    }
    return std::nullopt;
  }
};

// Ends each element with a semicolon, so lists can be compared and printed as one string: temp_
// and tmp_ give "temp_;tmp_;", no elements give an empty string, and an empty element would show
// as a lone semicolon.
std::string join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += s + ";";
  return out;
}

TEST(Setup, NoOptionsGivesTheDefaults) {
  Startup s({});
  ASSERT_FALSE(s.run());
  EXPECT_EQ(s.exitStatus, -1);
  ASSERT_NE(s.settings.engine, nullptr);
  const auto& e = s.settings.engine->settings();
  EXPECT_EQ(e.MaxDigestLength, 2048);
  EXPECT_EQ(e.CollapsePrefixes.strings(), (std::vector<std::string>{"temp_", "tmp_"}));
  EXPECT_TRUE(e.StopWords.empty());
  EXPECT_TRUE(e.TriggerTexts.empty());
  // Zero although trigger-flags defaults to collapse-columns: the flags count only when there are
  // trigger texts.
  EXPECT_EQ(e.TriggerFlags, 0u);
  EXPECT_EQ(e.PreserveLiteralRegexp, nullptr);
  EXPECT_EQ(e.SelectColumnsRegexp, nullptr);
  EXPECT_EQ(e.TablesRegexp, nullptr);
  EXPECT_EQ(e.WhereClauseRegexp, nullptr);
  const ToolSettings& t = s.settings;
  // digest-hex-in-object-names is on by default yet adds no bit; turning it off is what sets one,
  // 0x10000 in the first row of OptionsToSettings.
  EXPECT_EQ(t.engine->digestFlags(), 0u);
  EXPECT_EQ(t.engine->mode(), "mssql");
  EXPECT_EQ(t.recordSep, 0x00);
  EXPECT_EQ(t.fieldSep, 0x09);
  EXPECT_EQ(t.extraFields, 0u);
  EXPECT_FALSE(t.decimal || t.showDigest || t.showVerb || t.showTags);
  EXPECT_EQ(t.threads, 1u);
}

TEST(Setup, OptionsToSettings) {
  // Each row is a whole start-up with the flag word, length limit and lists expected of the
  // engine. Columns a row is not about hold the defaults, so an option that also changes something
  // else makes its row fail.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    // Compared as a whole word, so a missing and a stray bit both fail. Values of one option can
    // combine: digest-tags gives 0x400 for name and 0x800 for value, and both gives the two,
    // 0xC00, inside 0x40C20. The on-truncate row and the row of always settings after it share no
    // bit, so the two stay distinguishable. trigger-flags=both adds nothing without a trigger
    // text, which leaves 0x400 in its row.
    uint32_t flags;
    // The limit after clamping: -1, 0 and 65001 become 65000, while 1 and 65000 are kept.
    int64_t maxLen;
    // Written as join prints them. The option replaces the default prefixes instead of adding to
    // them, and empty elements vanish: "x_,,y_" gives "x_;y_;".
    std::string prefixes, stops;
  } cases[] = {
      {{"--digest-hex-in-object-names=false"}, {}, 0x10000, 2048, "temp_;tmp_;", ""},
      {{"--strip-select-columns=always", "--digest-tags", "both", "--truncate-multi-statements=always"},
       {}, 0x40C20, 2048, "temp_;tmp_;", ""},
      {{"--strip-select-columns=on-truncate", "--strip-update-columns=on-truncate",
        "--collapse-select-tables=on-truncate", "--collapse-where-conditions=on-truncate"},
       {}, 0x40 | 0x100 | 0x200000 | 0x800000, 2048, "temp_;tmp_;", ""},
      {{"--strip-update-columns=always", "--strip-insert-columns=always", "--strip-case=always",
        "--collapse-select-tables=always", "--collapse-where-conditions=always", "--digest-tags=value"},
       {}, 0x80 | 0x200 | 0x1000000 | 0x100000 | 0x400000 | 0x800, 2048, "temp_;tmp_;", ""},
      {{"--digest-tags=name", "--trigger-flags=both"}, {}, 0x400, 2048, "temp_;tmp_;", ""},
      {{"--max-digest-length=-1"}, {}, 0, 65000, "temp_;tmp_;", ""},
      {{"--max-digest-length=0"}, {}, 0, 65000, "temp_;tmp_;", ""},
      {{"--max-digest-length=65001"}, {}, 0, 65000, "temp_;tmp_;", ""},
      {{"--max-digest-length=1"}, {}, 0, 1, "temp_;tmp_;", ""},
      {{"--max-digest-length=65000"}, {}, 0, 65000, "temp_;tmp_;", ""},
      {{}, {"OV_MAX_DIGEST_LENGTH=100"}, 0, 100, "temp_;tmp_;", ""},
      {{"--digest-pfx-collapse=x_,,y_", "--digest-stopwords", "union,limit"}, {}, 0, 2048, "x_;y_;",
       "union;limit;"},
  };
  for (const auto& c : cases) {
    Startup s(c.args, c.env);
    config::Status err = s.run();
    // Has to end the test on an error, as setup then leaves no engine to look at. err is read only
    // in the failure message, where it holds a value.
    ASSERT_FALSE(err) << join(c.args) << err->Message();
    EXPECT_EQ(s.settings.engine->digestFlags(), c.flags) << join(c.args);
    EXPECT_EQ(s.settings.engine->settings().MaxDigestLength, c.maxLen) << join(c.args);
    EXPECT_EQ(join(s.settings.engine->settings().CollapsePrefixes.strings()), c.prefixes) << join(c.args);
    EXPECT_EQ(join(s.settings.engine->settings().StopWords.strings()), c.stops) << join(c.args);
  }
}

// An engine refuses the tool's own options by name; the list it knows
// them by is the tool's.
TEST(Setup, EnginesKnowTheToolsOwnOptions) {
  ToolOptions opts;
  // Walks the registered options themselves rather than a copied list, so a base option added
  // without telling isFrontEndOption fails here.
  for (const auto& [name, option] : baseDeclarations(opts).items) {
    // mode and redis-commands are registered with the base options but configure the engine, so
    // the engine must not refuse them.
    EXPECT_EQ(engine::isFrontEndOption(name), name != "mode" && name != "redis-commands") << name;
  }
  for (const auto& [name, option] : engine::digestDeclarations(opts).items) {
    EXPECT_FALSE(engine::isFrontEndOption(name)) << name;
  }
}

// Not an ordinary clamp: values below the range go to the upper limit, not the lower one. 0, -1
// and INT64_MIN all become 65000, the same as 65001 and INT64_MAX, and 1 is the smallest length
// kept. The "infinite" of the option's help text thus means 65000.
TEST(Setup, ClampDigestLength) {
  const std::pair<int64_t, int64_t> cases[] = {
      {-1, 65000}, {0, 65000}, {1, 1}, {2048, 2048}, {65000, 65000}, {65001, 65000},
      {INT64_MIN, 65000}, {INT64_MAX, 65000}};
  for (auto [in, out] : cases) EXPECT_EQ(engine::clampDigestLength(in), out) << in;
}

// Sets the record loop's options to values other than their defaults, so a field that
// fillToolSettings forgets shows up. threads has a test of its own below.
TEST(Setup, RecordLoopSettings) {
  Startup s({"--mode=redis", "--record-sep=\n", "--field-sep=0xA7", "--extra-fields=2", "--decimal",
             "--show-digest", "--show-verb", "--show-tags"});
  ASSERT_FALSE(s.run());
  EXPECT_EQ(s.settings.engine->mode(), "redis");
  EXPECT_EQ(s.settings.recordSep, '\n');
  // A byte above 0x7F: held in a signed char it would read as -89 and not equal 167.
  EXPECT_EQ(s.settings.fieldSep, 0xA7);
  EXPECT_EQ(s.settings.extraFields, 2u);
  EXPECT_TRUE(s.settings.decimal && s.settings.showDigest && s.settings.showVerb && s.settings.showTags);
}

// The Redis command table is an engine option like the others: from the
// command line, the environment, a configuration file or the parameter
// store, in that order of strength.
TEST(Setup, RedisCommandsFromEverySource) {
  // The process ID in the name keeps test runs at the same time from sharing the file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("ov-redis-commands-" + std::to_string(getpid()) + ".conf");
  {
    // The inner scope closes the stream, so the text is written out before a start-up reads it.
    std::ofstream out(file);
    out << R"({"mode": "redis", "redis-commands": "current"})";
  }
  const std::string fileArg = "--config-file=" + file.string();
  config::testing::FakeStore store;
  // The parameter's name is the prefix plus the option's name, so /ov/redis-commands sets
  // redis-commands when the prefix is /ov/.
  store.pages["/ov/"] = {{{config::testing::param("/ov/redis-commands", "current")}, std::nullopt}};
  // Rows with two sources give them opposite values, so the result tells which one won: the
  // command line's classic beats current from the environment and from the parameter store, and
  // the environment's classic beats current from the file.
  const struct {
    std::vector<std::string> args, env;
    bool parameterStore;
    ov::redis::CommandSet want;
  } cases[] = {
      {{}, {}, false, ov::redis::CommandSet::Classic},
      {{"--redis-commands=current"}, {}, false, ov::redis::CommandSet::Current},
      {{"--redis-commands", "classic"}, {}, false, ov::redis::CommandSet::Classic},
      {{}, {"OV_REDIS_COMMANDS=current"}, false, ov::redis::CommandSet::Current},
      {{"--redis-commands=classic"}, {"OV_REDIS_COMMANDS=current"}, false, ov::redis::CommandSet::Classic},
      // A value the option refuses in the environment is ignored.
      {{}, {"OV_REDIS_COMMANDS=Current"}, false, ov::redis::CommandSet::Classic},
      {{fileArg}, {}, false, ov::redis::CommandSet::Current},
      {{fileArg}, {"OV_REDIS_COMMANDS=classic"}, false, ov::redis::CommandSet::Classic},
      {{"--parameter-store-prefix=/ov/"}, {}, true, ov::redis::CommandSet::Current},
      {{"--parameter-store-prefix=/ov/", "--redis-commands=classic"}, {}, true, ov::redis::CommandSet::Classic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(join(c.args) + join(c.env));
    Startup s(c.args, c.env);
    if (c.parameterStore) {
      // Installed before run, as parsing is what reads the store. The client points to store,
      // which therefore lives outside the loop.
      s.cap->newClient = [&store](std::string&) { return std::make_unique<config::testing::FakeClient>(&store); };
    }
    ASSERT_FALSE(s.run());
    EXPECT_EQ(s.settings.engine->redisCommands(), c.want);
  }
  std::filesystem::remove(file);

  // The table reaches the digests of the redis mode.
  Startup s({"--mode=redis", "--redis-commands=current"});
  ASSERT_FALSE(s.run());
  engine::Digester digester(*s.settings.engine);
  std::string error;
  ASSERT_TRUE(digester.digestCopy("XADD orders * item book", error)) << error;
  // The key, the * and the field name are kept, and the value book is replaced; the command name
  // comes out in lower case.
  EXPECT_EQ(digester.result().digest, "xadd orders * item ?");

  // On the command line a refused value is an error, unlike Current in the environment above,
  // which falls back to the default.
  Startup bad({"--redis-commands=new"});
  config::Status err = bad.run();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(), "invalid value \"new\" for flag -redis-commands: value not allowed; choices: classic, current");
}

TEST(Setup, ThreadsFromCommandLineAndEnvironment) {
  const struct {
    std::vector<std::string> args, env;
    // The number as given: 0 is passed on as 0 and not turned into a CPU count here.
    uint64_t threads;
  } cases[] = {
      {{"--threads=4"}, {}, 4},
      {{"--threads", "0"}, {}, 0},
      {{}, {"OV_THREADS=3"}, 3},
      {{"--threads=2"}, {"OV_THREADS=3"}, 2},
  };
  for (const auto& c : cases) {
    Startup s(c.args, c.env);
    ASSERT_FALSE(s.run()) << join(c.args);
    EXPECT_EQ(s.settings.threads, c.threads) << join(c.args) << join(c.env);
  }
  // A negative count must be refused by the option and not wrap round to a huge unsigned number.
  Startup bad({"--threads=-1"});
  config::Status err = bad.run();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message().rfind("invalid value \"-1\" for flag -threads", 0), 0u) << err->Message();
}

TEST(Setup, ErrorsAreReturned) {
  // With several regexps the report names the one at fault: the general strip-columns-regexp comes
  // before its insert form when both are broken, and a valid insert pattern does not hide a broken
  // update pattern.
  struct Case {
    std::vector<std::string> args;
    // Only the beginning is fixed, since what follows the colon for a regexp is the explanation of
    // why it did not compile. Control characters come back escaped: the tab before the bracket is
    // expected as a backslash and a t. 256 is the first integer that does not fit a separator
    // byte.
    std::string messageStart;
  } cases[] = {
      {{"--mode", "oracle"},
       "invalid value \"oracle\" for flag -mode: value not allowed; choices: mssql, mysql, pgsql, redis"},
      {{"--digest-protect-regexp=("}, "Invalid digest-protect-regexp regexp \"(\": "},
      {{"--collapse-tables-regexp-select=a)"}, "Invalid collapse-tables-regexp-select regexp \"a)\": "},
      {{"--collapse-where-cond-regexp=["}, "Invalid collapse-where-cond-regexp regexp \"[\": "},
      {{"--strip-columns-regexp=(", "--strip-columns-regexp-insert=("},
       "Invalid strip-columns-regexp regexp \"(\": "},
      {{"--strip-columns-regexp-insert=x", "--strip-columns-regexp-update=\t("},
       "Invalid strip-columns-regexp-update regexp \"\\t(\": "},
      {{"--strip-select-columns=Always"}, "invalid value \"Always\" for flag -strip-select-columns"},
      {{"--record-sep=256"}, "invalid value \"256\" for flag -record-sep: parsing \"256\": value out of range"},
      {{"--no-such-option"}, "flag provided but not defined: -no-such-option"},
  };
  for (const auto& c : cases) {
    Startup s(c.args);
    config::Status err = s.run();
    ASSERT_TRUE(err) << join(c.args);
    EXPECT_EQ(err->Message().rfind(c.messageStart, 0), 0u) << err->Message();
    EXPECT_GT(err->Message().size(), c.messageStart.size() - 2);
  }
}

TEST(Setup, ColumnRegexpsPerVerb) {
  // Sets the general pattern and one for SELECT, to show that the specific one wins for its verb
  // and the general one fills in for the others.
  Startup s({"--strip-columns-regexp=^general", "--strip-columns-regexp-select=^special"});
  ASSERT_FALSE(s.run());
  const auto& e = s.settings.engine->settings();
  ASSERT_NE(e.InsertColumnsRegexp, nullptr);
  ASSERT_NE(e.SelectColumnsRegexp, nullptr);
  ASSERT_NE(e.UpdateColumnsRegexp, nullptr);
  EXPECT_EQ(ov::digest::regexpPattern(e.InsertColumnsRegexp), "^general");
  EXPECT_EQ(ov::digest::regexpPattern(e.UpdateColumnsRegexp), "^general");
  EXPECT_EQ(ov::digest::regexpPattern(e.SelectColumnsRegexp), "^special");
}

TEST(Setup, OtherRegexpsReachTheEngine) {
  Startup s({"--digest-protect-regexp=^keep", "--collapse-tables-regexp-select=tbl",
             "--collapse-where-cond-regexp=cond"});
  ASSERT_FALSE(s.run());
  const auto& e = s.settings.engine->settings();
  ASSERT_NE(e.PreserveLiteralRegexp, nullptr);
  EXPECT_EQ(ov::digest::regexpPattern(e.PreserveLiteralRegexp), "^keep");
  ASSERT_NE(e.TablesRegexp, nullptr);
  EXPECT_EQ(ov::digest::regexpPattern(e.TablesRegexp), "tbl");
  ASSERT_NE(e.WhereClauseRegexp, nullptr);
  EXPECT_EQ(ov::digest::regexpPattern(e.WhereClauseRegexp), "cond");
}

TEST(Setup, Triggers) {
  struct Case {
    std::vector<std::string> args;
    // Flags kept for queries in which a trigger text is found. collapse-columns, the default,
    // gives 0x2A0 and collapse-tables 0x100000; both is their union, 0x1002A0. Without a trigger
    // text the result is 0, whatever trigger-flags says.
    uint32_t flags;
    // The list is split at commas and not at spaces: "Foo BAR,baz" makes two texts, not three.
    size_t texts;
  } cases[] = {
      {{"--digest-flag-triggers=Foo BAR,baz"}, 0x2A0, 2},
      {{"--digest-flag-triggers=x", "--trigger-flags=collapse-tables"}, 0x100000, 1},
      {{"--digest-flag-triggers=x", "--trigger-flags=both"}, 0x1002A0, 1},
      {{"--trigger-flags=both"}, 0, 0},
  };
  for (const auto& c : cases) {
    Startup s(c.args);
    ASSERT_FALSE(s.run()) << join(c.args);
    EXPECT_EQ(s.settings.engine->settings().TriggerFlags, c.flags) << join(c.args);
    EXPECT_EQ(s.settings.engine->settings().TriggerTexts.size(), c.texts) << join(c.args);
    // Trigger flags stay apart from the engine's own digest flags, which remain 0 here.
    EXPECT_EQ(s.settings.engine->digestFlags(), 0u) << join(c.args);
  }
}

TEST(Setup, HelpSecretPrintsEverything) {
  // Asks for both listings at once. baseSetup looks at help-secret first and exits there, so the
  // licence text must not appear, though the table shows -license as "true".
  Startup s({"--help-secret", "--license"});
  EXPECT_FALSE(s.run());
  EXPECT_EQ(s.exitStatus, 0);
  EXPECT_EQ(s.cap->out, std::string(kHelpSecret));
}

TEST(Setup, LicensePrintsTheTerms) {
  Startup s({"--license"});
  EXPECT_FALSE(s.run());
  EXPECT_EQ(s.exitStatus, 0);
  EXPECT_EQ(s.cap->out, std::string(licenseText()) + "\n");
  // The comparison above takes both sides from licenseText, so it cannot notice a text that lost a
  // part; these names can.
  for (const char* part : {"ov-query-id", "RE2", "BSD", "OpenSSL", "Apache License", "libcurl",
                           "JSON for Modern C++", "MIT"})
    EXPECT_NE(s.cap->out.find(part), std::string::npos) << part;
}

TEST(Setup, HelpAndJsonHelpListPublicOptions) {
  Startup h({"--help"});
  EXPECT_FALSE(h.run());
  EXPECT_EQ(h.exitStatus, 0);
  EXPECT_EQ(h.cap->out, std::string(kHelp));

  Startup j({"--help-json"}, {"OV_MODE=redis"});
  EXPECT_FALSE(j.run());
  EXPECT_EQ(j.exitStatus, 0);
  EXPECT_EQ(j.cap->out, std::string(kHelpJson));
}

TEST(Setup, VersionLines) {
  Startup v({"--version"});
  EXPECT_FALSE(v.run());
  EXPECT_EQ(v.exitStatus, 0);
  // The number comes from OV_QUERY_ID_VERSION, so a new version needs this line and kHelpJson
  // changed.
  EXPECT_EQ(v.cap->out, "ov-query-id version 1.9.124\n");
  // A listing can be requested from the environment too: the variable is the prefix OV, an
  // underscore and the option name in capitals with underscores for hyphens, and 1 counts as true.
  Startup b({}, {"OV_BUILD_VERSION=1"});
  EXPECT_FALSE(b.run());
  EXPECT_EQ(b.exitStatus, 0);
  EXPECT_EQ(b.cap->out, "# Built test\n");
}

// Every listing that prints and stops reports a failed write as the record
// loop does, and takes a reader that went away as the end of the work.
TEST(Setup, ListingsReportWriteErrors) {
  // Without this, writing to the pipe that has no reader would kill the test process; with the
  // signal ignored, the write fails with EPIPE instead. The setting lasts for the rest of the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> requests[] = {{"--version"},   {"--build-version"}, {"--help"},
                                               {"--help-json"}, {"--help-secret"},   {"--license"}};
  // Output descriptors by how they fail: /dev/full refuses writes with ENOSPC, a descriptor opened
  // for reading gives EBADF, and a pipe without a reader gives EPIPE. File is the control case
  // that works.
  enum class Target { Full, ReadOnly, ReaderGone, File };
  struct Case {
    Target target;
    int status;
    // The complete text expected on errFd, so a second line or an extra message would fail too.
    const char* err;
  } cases[] = {
      {Target::Full, 1, "<stdout>: error writing output: No space left on device\n"},
      {Target::ReadOnly, 1, "<stdout>: error writing output: Bad file descriptor\n"},
      {Target::ReaderGone, 0, ""},
      {Target::File, 0, ""},
  };
  for (const auto& args : requests) {
    for (const Case& c : cases) {
      SCOPED_TRACE(args[0] + " to target " + std::to_string(static_cast<int>(c.target)));
      int outFd = -1;
      if (c.target == Target::Full) outFd = open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (c.target == Target::ReadOnly) outFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (c.target == Target::File) outFd = testing_fds::memFile("");
      if (c.target == Target::ReaderGone) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);
        outFd = fds[1];
      }
      ASSERT_GE(outFd, 0);
      const int errFd = testing_fds::memFile("");
      Startup s(args);
      // Must follow the constructor, which attaches the fake hooks. The call replaces the write
      // hook and wraps the exit hook, so the changed status still ends in ExitCalled and reaches
      // exitStatus.
      reportListingWriteErrors(s.cfg, outFd, errFd);
      EXPECT_FALSE(s.run());
      EXPECT_EQ(s.exitStatus, c.status);
      EXPECT_EQ(testing_fds::fileContents(errFd), c.err);
      if (c.target == Target::File) {
        EXPECT_NE(testing_fds::fileContents(outFd), "");
      }
      close(outFd);
      close(errFd);
    }
  }
}

}  // namespace
}  // namespace ov::tool
