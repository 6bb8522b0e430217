/*
 * Checks each stage between a credential_process command line and usable credentials: splitting
 * the line into words, running the program, and reading its JSON answer. The last test goes
 * through all of it with CredentialsFromProcess. The run tests start real programs such as /bin/sh
 * and /bin/sleep, so they need a POSIX system. Several checks look for what must be absent,
 * because neither a secret nor a program argument may show up in a message.
 */
#include "config/ssm/process_credentials.h"

#include <gtest/gtest.h>

#include <chrono>

#include "config/ssm/credential_chain.h"
#include "config/ssm/test_env.h"

namespace ov::config::ssm {
namespace {

using testing::TempDir;
using Words = std::vector<std::string>;

TEST(CommandLine, Split) {
  const struct {
    const char* line;
    Words want;  // empty: an error
  } cases[] = {
      {"helper", {"helper"}},
      {"  /usr/bin/helper   --profile  dev\t-x\n", {"/usr/bin/helper", "--profile", "dev", "-x"}},
      {"h 'a b' \"c d\"", {"h", "a b", "c d"}},
      {"h 'it''s' x'y'z", {"h", "its", "xyz"}},
      {"h '' \"\" end", {"h", "", "", "end"}},
      {R"(h "say \"hi\" \\ \n \$x")", {"h", R"(say "hi" \ \n \$x)"}},
      {R"(h 'no \escape \' here)", {"h", "no \\escape \\", "here"}},
      {R"(h a\ b \"q \\)", {"h", "a b", "\"q", "\\"}},
      // No expansion of any kind: these reach the program as written.
      {"h $HOME *.txt ~ a;b | c > d # e `f`",
       {"h", "$HOME", "*.txt", "~", "a;b", "|", "c", ">", "d", "#", "e", "`f`"}},
      {"h 'unclosed", {}},
      {"h \"unclosed", {}},
      {"h \"ends with \\\"", {}},
      {"h trailing\\", {}},
      {"", {}},
      {"  \t ", {}},
  };
  for (const auto& c : cases) {
    Words got;
    std::string err;
    const bool ok = SplitCommandLine(c.line, got, err);
    // An empty want can stand for failure because a line without words is itself an error, so no
    // successful split has an empty list.
    EXPECT_EQ(ok, !c.want.empty()) << c.line << ": " << err;
    if (ok) {
      EXPECT_EQ(got, c.want) << c.line;
    }
  }
}

TEST(CredentialProcess, Run) {
  // The same run and err serve every call in this test, so the exact comparisons at the end would
  // also catch output left over from an earlier run.
  ProcessRun run;
  std::string err;
  // Arguments arrive unchanged; standard input is empty, not the caller's.
  ASSERT_TRUE(RunProcess(
      {"/bin/sh", "-c", "printf '%s|' \"$@\"; cat; echo oops >&2; exit 3", "sh", "a b", "$HOME"},
      {}, run, err))
      << err;
  // A non-zero exit is still a successful run: RunProcess returns true and leaves the status to
  // its caller. In the script, "sh" fills $0, so "$@" starts at "a b", and cat ends at once
  // because its input is empty.
  EXPECT_EQ(run.ExitStatus, 3);
  EXPECT_EQ(run.Stdout, "a b|$HOME|");
  EXPECT_EQ(run.Stderr, "oops\n");

  const struct {
    const char* name;
    Words argv;
    // Values are in the order TimeoutMs, MaxStdout, MaxStderr; {} keeps the defaults.
    ProcessLimits limits;
    const char* err;
  } failures[] = {
      {"not found", {"no-such-helper-for-tests"}, {}, "cannot run it"},
      {"too slow", {"/bin/sleep", "10"}, {300, 1024, 1024}, "did not finish within 300 ms"},
      {"closes its output but keeps running",
       {"/bin/sh", "-c", "exec >&- 2>&-; sleep 10"},
       {300, 1024, 1024},
       "did not finish"},
      {"too much output", {"/bin/sh", "-c", "yes"}, {5000, 4096, 1024}, "more than 4096 bytes"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunProcess(f.argv, f.limits, run, err));
    EXPECT_NE(err.find(f.err), std::string::npos) << err;
    // The sleeps last 10 s, so a runner that waited for the program to end by itself would break
    // this bound. It is also below the 5000 ms limit of the output case, which must therefore be
    // stopped by its byte count. A program that has closed both outputs is still held to its time
    // limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  }
  // Much stderr is cut, not an error.
  ASSERT_TRUE(RunProcess({"/bin/sh", "-c", "head -c 100000 /dev/zero >&2; echo ok"},
                         {5000, 1024, 100}, run, err))
      << err;
  // The script writes 100000 bytes to standard error before it prints ok. A runner that stopped at
  // the 100 bytes it keeps and left the pipe full would block head, and ok would never arrive.
  EXPECT_EQ(run.Stderr.size(), 100u);
  EXPECT_EQ(run.Stdout, "ok\n");
}

TEST(CredentialProcess, Answer) {
  const struct {
    const char* json;
    const char* err;  // "" for success
  } cases[] = {
      {R"({"Version":1,"AccessKeyId":"A","SecretAccessKey":"s","SessionToken":"t",)"
       R"("Expiration":"2026-12-15T13:00:00Z"})",
       ""},
      {R"({"Version":1,"AccessKeyId":"A","SecretAccessKey":"s"})", ""},
      {R"({"Version":2,"AccessKeyId":"A","SecretAccessKey":"s"})", "no \"Version\": 1"},
      {R"({"Version":"1","AccessKeyId":"A","SecretAccessKey":"s"})", "no \"Version\": 1"},
      {R"({"AccessKeyId":"A","SecretAccessKey":"s"})", "no \"Version\": 1"},
      {R"({"Version":1,"AccessKeyId":"A"})", "lacks AccessKeyId or SecretAccessKey"},
      {R"({"Version":1,"AccessKeyId":"A","SecretAccessKey":5})", "not a string"},
      {R"({"Version":1,"AccessKeyId":"A","SecretAccessKey":"s","Expiration":"soon"})",
       "Expiration \"soon\""},
      {"not json", "not a JSON object"},
      {"", "not a JSON object"},
  };
  for (const auto& c : cases) {
    Credentials out;
    std::string err;
    const bool ok = ParseProcessCredentials(c.json, out, err);
    EXPECT_EQ(ok, *c.err == '\0') << c.json << ": " << err;
    if (ok) {
      EXPECT_EQ(out.AccessKeyId, "A");
      EXPECT_EQ(out.SecretAccessKey, "s");
    } else {
      EXPECT_NE(err.find(c.err), std::string::npos) << err;
      // The secret in these answers is "s", so finding it in quotes would mean the message repeats
      // it. The quoted "soon" does not match, since its s is not followed by a quote.
      EXPECT_EQ(err.find("\"s\""), std::string::npos) << err;
    }
  }
  Credentials out;
  std::string err;
  // Needs the first row to stay the one with a session token and an expiration.
  ASSERT_TRUE(ParseProcessCredentials(cases[0].json, out, err));
  EXPECT_EQ(out.SessionToken, "t");
  ASSERT_TRUE(out.Expiration);
  // Seconds since 1970 in UTC: 20802 days * 86400 + 13 hours * 3600 = 1797339600.
  EXPECT_EQ(*out.Expiration, 1797339600);
}

TEST(CredentialProcess, FromProfileSetting) {
  TempDir dir;
  // The blank in the file name makes the command work only when the path is quoted. The script
  // itself checks that "a b" arrives as one argument.
  const std::string helper = dir.Write(
      "my helper",
      "#!/bin/sh\n"
      "[ \"$1\" = '--role' ] && [ \"$2\" = 'a b' ] || { echo \"bad args: $*\" >&2; exit 2; }\n"
      "echo '{\"Version\": 1, \"AccessKeyId\": \"PROCKEY\", "
      "\"SecretAccessKey\": \"proc-secret\"}'\n");
  chmod(helper.c_str(), 0755);
  const std::string failing =
      dir.Write("failing", "#!/bin/sh\necho 'token expired\nrun login' >&2\nexit 4\n");
  chmod(failing.c_str(), 0755);
  // In the second row a and b are unquoted, so $2 is only "a" and the helper exits with 2. In the
  // third the line break inside the program's error text must come out as '?', which keeps the
  // note on one line. That row uses its path unquoted, so the temporary directory's path must not
  // contain blanks or quotes.
  const struct {
    std::string command;
    const char* err;  // "" for success
  } cases[] = {
      {"'" + helper + "' --role \"a b\"", ""},
      {"\"" + helper + "\" --role a b", "exited with status 2: bad args: --role a b"},
      {failing + " --secret-arg hunter2", "exited with status 4: token expired?run login"},
      {"'" + helper, "unclosed single quote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ChainContext ctx;
    Credentials out;
    const SourceResult r = CredentialsFromProcess(ctx, c.command, "profile \"p\"", out);
    if (*c.err == '\0') {
      ASSERT_EQ(r.What, SourceResult::Found) << r.Note;
      EXPECT_EQ(out.AccessKeyId, "PROCKEY");
      EXPECT_EQ(out.Source.find("proc-secret"), std::string::npos);
    } else {
      EXPECT_EQ(r.What, SourceResult::Failed);
      EXPECT_NE(r.Note.find(c.err), std::string::npos) << r.Note;
      // The program is named, its arguments are not.
      EXPECT_EQ(r.Note.find("hunter2"), std::string::npos) << r.Note;
    }
  }
}

}  // namespace
}  // namespace ov::config::ssm
