/*
 * Runs runRecordLoop() from descriptor to descriptor and checks the exit status, the output lines
 * and the error lines. Most input comes from a memory file; a directory, pipes and /dev/full take
 * over where reading, waiting or writing has to behave in a special way. Expected output is either
 * spelled out, derived from a digester called directly, or built by sending each record alone
 * through RecordHandler::handle(). The settings leave threads at its default, so that default and
 * workerCount() decide which loop is exercised.
 */
#include "tools/ov-query-id/record_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/query_id.h"
#include "tools/ov-query-id/output.h"
#include "tools/ov-query-id/record_handler.h"
#include "tests/support/test_engines.h"
#include "tests/support/test_fds.h"

namespace ov::tool {
namespace {

using namespace std::string_literals;
using testing_fds::fileContents;
using testing_fds::memFile;

// The status starts at -1, a value the loop does not return, so a result that was not filled in
// cannot pass for 0 or 1.
struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
};

// inFd stays open and remains the caller's to close, which lets a test pass a descriptor that is
// no memory file.
RunResult runWithInputFd(int inFd, const ToolSettings& settings) {
  int outFd = memFile("");
  int errFd = memFile("");
  RunResult r;
  r.status = runRecordLoop(inFd, outFd, errFd, settings);
  r.out = fileContents(outFd);
  r.err = fileContents(errFd);
  close(outFd);
  close(errFd);
  return r;
}

// Input with NUL separators must come from an s-suffixed literal or a built string: a plain
// literal would be cut at its first NUL on conversion.
RunResult run(const std::string& input, const ToolSettings& settings) {
  int inFd = memFile(input);
  RunResult r = runWithInputFd(inFd, settings);
  close(inFd);
  return r;
}

// The edit runs last, so it can override the engine too, as the test without an engine does. An
// empty function is skipped.
ToolSettings redis(const std::function<void(ToolSettings&)>& edit = {}) {
  ToolSettings s;
  s.engine = testing_engines::engineFor("redis");
  if (edit) edit(s);
  return s;
}

// There is no status field because each case must end with 0, those with error lines included: a
// record that cannot be split does not change the exit status.
struct LoopCase {
  std::string name;
  ToolSettings settings;
  std::string input;
  std::string out;
  std::string err;
};

TEST(RecordLoop, Cases) {
  // This one carries its line feed while getUser does not, hence empty.substr(0, 16) where a
  // column follows the ID. The decimal case expects the same two IDs as numbers: d41d8cd98f00b204
  // is 15284527576400310788.
  const std::string empty = "d41d8cd98f00b204\n";
  const std::string getUser = "0afb06133cc99d5c";
  const std::vector<LoopCase> cases = {
      {"empty input", redis(), "", "", ""},
      {"only separators", redis(), "\0\0\0"s, "", ""},
      {"one record", redis(), "GET user:1000\0"s, getUser + "\n", ""},
      {"no final separator", redis(), "GET user:1000\0GET user:7"s, getUser + "\n" + getUser + "\n", ""},
      {"empty record skipped but counted",
       redis([](ToolSettings& s) { s.extraFields = 1; }), "a\tget k\0\0b"s,
       "a\t693b1fbfe9bbab62\n", "<stdin>:3: unable to split fields: no separators found\n"},
      {"too few fields", redis([](ToolSettings& s) { s.extraFields = 2; }), "a\tSELECT 1\0SELECT 1"s, "",
       "<stdin>:1: unable to split fields: only 1 separator(s) found\n"
       "<stdin>:2: unable to split fields: no separators found\n"},
      {"separators in the query are not special",
       redis([](ToolSettings& s) {
         // Only the first tab splits. The query is "\tq", which gives an empty digest, so the line
         // ends in the tab before that column.
         s.extraFields = 1;
         s.showDigest = true;
       }),
       "a\t\tq\0"s, "a\t" + empty.substr(0, 16) + "\t\n", ""},
      {"reference example",
       redis([](ToolSettings& s) {
         s.extraFields = 1;
         s.showVerb = s.showDigest = true;
       }),
       "42\tGET user:1000\0"s, "42\t" + getUser + "\tget\tget user:?\n", ""},
      {"decimal", redis([](ToolSettings& s) { s.decimal = true; }), "foo\0GET user:1000"s,
       "15284527576400310788\n791232839227645276\n", ""},
      {"unknown command gives the empty digest", redis(), "foo bar\0   \0"s, empty + empty, ""},
      {"tags column is empty for redis", redis([](ToolSettings& s) { s.showTags = true; }),
       "get k\0"s, "693b1fbfe9bbab62\t\n", ""},
      {"field separator above 0x7f",
       redis([](ToolSettings& s) {
         // The pass-through field keeps its raw separator byte A7, but the separator written
         // before the verb is C2 A7, the UTF-8 form of that character.
         s.extraFields = 1;
         s.fieldSep = 0xA7;
         s.showVerb = true;
       }),
       "42\xA7GET user:1000\0"s, "42\xA7" + getUser + "\xC2\xA7get\n", ""},
      {"newline records keep the carriage return",
       redis([](ToolSettings& s) {
         // The records are "x\r" and "y\r\r". Taking "\r\n" as the line end would strip the field
         // separator from the first one and make its split fail.
         s.recordSep = '\n';
         s.extraFields = 1;
         s.fieldSep = '\r';
       }),
       "x\r\ny\r\r\n", "x\r" + empty + "y\r" + empty, ""},
      {"only one separator removed", redis([](ToolSettings& s) { s.recordSep = '\n'; }),
       "get k\n\nget k", "693b1fbfe9bbab62\n693b1fbfe9bbab62\n", ""},
      {"line feed ends lines whatever the record separator",
       redis([](ToolSettings& s) {
         s.recordSep = '|';
         s.showDigest = true;
       }),
       "get a|get b|", "ccd3c2c4c7f6b058\tget a\neb73225d45188928\tget b\n", ""},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run(c.input, c.settings);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// The check has to come before a RecordHandler is built, since its constructor dereferences
// settings.engine.
TEST(RecordLoop, NoEngineStopsBeforeReading) {
  RunResult r = run("get k\0"s, redis([](ToolSettings& s) { s.engine = nullptr; }));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "no digest engine\n");
}

// A directory opens for reading but read() on it fails. The error is counted as record 1 although
// none was read, because the loop steps its counter before reporting.
TEST(RecordLoop, ReadErrorEndsWithStatusOne) {
  int dir = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  RunResult r = runWithInputFd(dir, redis());
  close(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "<stdin>:1: error reading input: Is a directory\n");
}

TEST(RecordLoop, LongRecordsAndManyRecords) {
  // 3 MiB of digest column is far past kColumnBytes (64 KiB), so this one record makes a batch
  // full by its bytes. The short records after it reach the limit of 256 lines first.
  const std::string letters(3 << 20, 'k');
  std::string input = "get " + letters + "\0"s;
  // The ID is left out here and stepped over below with substr(16), as it takes 16 hex digits.
  std::string want = "\tget " + letters + "\n";
  for (int i = 0; i < 50000; ++i) input += "get user:" + std::to_string(i) + "\0"s;
  RunResult r = run(input, redis([](ToolSettings& s) { s.showDigest = true; }));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_GT(r.out.size(), want.size());
  EXPECT_EQ(r.out.substr(16, want.size()), want);
  std::string tail = r.out.substr(16 + want.size());
  std::string line = "0afb06133cc99d5c\tget user:?\n";
  ASSERT_EQ(tail.size(), 50000 * line.size());
  // The numbers in the keys all digest to "user:?", so each line is the same 28 bytes and can be
  // compared at a fixed stride. The assertion stops at the first wrong line instead of reporting
  // up to 50,000.
  for (size_t at = 0; at < tail.size(); at += line.size()) {
    ASSERT_EQ(tail.compare(at, line.size(), line), 0) << "at " << at;
  }
}

// Lines of the records read so far reach the reader while the loop waits
// for more input.
TEST(RecordLoop, FlushesBeforeWaitingForInput) {
  int in[2];
  int out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  int errFd = memFile("");
  int status = -1;
  // status is written by this thread and read after join(), so it needs no lock.
  std::thread loop([&] { status = runRecordLoop(in[0], out[1], errFd, redis()); });

  // One whole record and the start of the next: the first line must come out while "get" is still
  // incomplete.
  const std::string first = "GET user:1\0get"s;
  ASSERT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  pollfd p{out[0], POLLIN, 0};
  // The timeout of ten seconds turns a missing flush into a failure; a bare read() would block, as
  // the loop would be waiting for input at the same time.
  ASSERT_EQ(poll(&p, 1, 10000), 1) << "no output while the loop waits for input";
  char got[64];
  ssize_t n = read(out[0], got, sizeof got);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), "0afb06133cc99d5c\n");

  ASSERT_EQ(write(in[1], " user:2", 7), 7);
  // Closing the write end is the end of input, which completes "get user:2" without a separator.
  close(in[1]);
  loop.join();
  // With the last write end closed, the read below returns 0 if no line was written, rather than
  // waiting.
  close(out[1]);
  n = read(out[0], got, sizeof got);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), "0afb06133cc99d5c\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fileContents(errFd), "");
  close(in[0]);
  close(out[0]);
  close(errFd);
}

// The read end is closed before the loop starts, so writing to the pipe fails with EPIPE. This
// relies on runRecordLoop() ignoring SIGPIPE, whose default action would end the test process.
TEST(RecordLoop, VanishedReaderEndsQuietly) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "get k\0"s;
  int inFd = memFile(input);
  int errFd = memFile("");
  EXPECT_EQ(runRecordLoop(inFd, out[1], errFd, redis()), 0);
  EXPECT_EQ(fileContents(errFd), "");
  close(out[1]);
  close(inFd);
  close(errFd);
}

// A write error other than a vanished reader stops the loop: one line on
// standard error, status 1, and the rest of the input is left unread.
TEST(RecordLoop, WriteErrorsStopTheRunWithStatusOne) {
  struct Case {
    std::string name;
    std::function<int()> openOutput;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"full device", [] { return open("/dev/full", O_WRONLY); },
       "<stdout>: error writing output: No space left on device\n"},
      {"closed descriptor",
       [] {
         int fd = open("/dev/null", O_WRONLY);
         close(fd);
         return fd;
       },
       "<stdout>: error writing output: Bad file descriptor\n"},
      {"descriptor not open for writing", [] { return open("/dev/null", O_RDONLY); },
       "<stdout>: error writing output: Bad file descriptor\n"},
  };
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "get user:" + std::to_string(i) + "\0"s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int inFd = memFile(input);
    int errFd = memFile("");
    // Opened after the two memory files on purpose. The closed descriptor's number is free again,
    // and a file opened later would take it, so the lines would land in that file instead of
    // failing.
    int outFd = c.openOutput();
    EXPECT_EQ(runRecordLoop(inFd, outFd, errFd, redis()), 1);
    EXPECT_EQ(fileContents(errFd), c.err);
    // The offset of inFd tells how far the loop has read. The input is 3,088,890 bytes, so it must
    // have stopped before 1,544,445.
    EXPECT_LT(lseek(inFd, 0, SEEK_CUR), static_cast<off_t>(input.size() / 2)) << "kept reading";
    close(outFd);
    close(inFd);
    close(errFd);
  }
}

// The error shows also when everything fits in one final write, and the
// per-record error lines written before it stay.
TEST(RecordLoop, WriteErrorOnTheLastFlushIsReported) {
  int outFd = open("/dev/full", O_WRONLY);
  ASSERT_GE(outFd, 0);
  // With two extra fields wanted, "get k" has no separator and "a\tb" has one. Both fail to split,
  // no line is made and the full device is not written to.
  int inFd = memFile("get k\0a\tb"s);
  int errFd = memFile("");
  EXPECT_EQ(runRecordLoop(inFd, outFd, errFd, redis([](ToolSettings& s) { s.extraFields = 2; })), 0)
      << "nothing to write is no write error";
  close(inFd);
  // The second run shares errFd with the first, so the file ends up with the two split errors
  // followed by the write error.
  inFd = memFile("get k\0get k\0"s);
  EXPECT_EQ(runRecordLoop(inFd, outFd, errFd, redis()), 1);
  EXPECT_EQ(fileContents(errFd),
            "<stdin>:1: unable to split fields: no separators found\n"
            "<stdin>:2: unable to split fields: only 1 separator(s) found\n"
            "<stdout>: error writing output: No space left on device\n");
  close(outFd);
  close(inFd);
  close(errFd);
}

// A quoted name keeps its line feed and tab in the digest. The line stays
// one line of two columns, and the ID is still that of the digest with the
// line feed and tab in it.
TEST(RecordLoop, LineBreakOrTabInADigestCannotForgeALineOrColumn) {
  // What follows the line feed has the shape of a whole output line: 16 hex digits, a tab and a
  // digest.
  std::string query = "SELECT * FROM `t\ndeadbeefdeadbeef\tselect * from forged`";
  const auto mysql = testing_engines::engineFor("mysql");
  engine::Digester direct(*mysql);
  std::string error;
  ASSERT_TRUE(direct.digestCopy(query, error)) << error;
  const std::string digest(direct.result().digest);
  // These two assertions guard the premise: if the digester itself dropped the line feed or tab,
  // the comparison below would prove nothing.
  ASSERT_NE(digest.find('\n'), std::string::npos) << digest;
  ASSERT_NE(digest.find('\t'), std::string::npos) << digest;
  std::string want;
  appendQueryId(want, engine::queryIdOf(digest), false);
  std::string shown = digest;
  // One space replaces each byte in the shown column only; the ID above was taken from the
  // unchanged digest.
  std::replace(shown.begin(), shown.end(), '\n', ' ');
  std::replace(shown.begin(), shown.end(), '\t', ' ');
  want += "\t" + shown + "\n";

  ToolSettings settings;
  settings.engine = testing_engines::engineFor("mysql");
  settings.showDigest = true;
  RunResult r = run(query + "\0"s, settings);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, want);
}

// Random bytes, with the bytes that open quoted names, strings and comments
// and the line breaks and tabs made frequent: every mode writes exactly one
// line per non-empty record, with all columns shown and no column more.
TEST(RecordLoop, OneLinePerRecordOnRandomInput) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(20261215);
  const std::string frequent = "`\"'[]\n\r\n\r/*-- #\t\\$";
  std::string input;
  input.reserve(2 << 20);
  while (input.size() < (2u << 20)) {
    const uint32_t r = rng();
    // This test comes first because a multiple of 512 is also a multiple of 4. Random bytes add
    // NULs of their own, so a record averages about 205 bytes.
    if (r % 512 == 0) {
      input.push_back('\0');
    } else if (r % 4 == 0) {
      // The index comes from higher bits than the choice. r itself is a multiple of 4 here and
      // frequent has 18 bytes, so r % 18 would reach just the even places.
      input.push_back(frequent[(r >> 8) % frequent.size()]);
    } else {
      input.push_back(static_cast<char>(r >> 16));
    }
  }
  size_t records = 0;
  size_t start = 0;
  // Going one past the last byte counts a final record without a separator. For "a\0\0b" records
  // are counted at 1 and 4, and the empty one at 2 is not.
  for (size_t at = 0; at <= input.size(); ++at) {
    if (at == input.size() || input[at] == '\0') {
      if (at > start) ++records;
      start = at + 1;
    }
  }
  for (const char* mode : {"mssql", "mysql", "pgsql", "redis"}) {
    SCOPED_TRACE(mode);
    ToolSettings settings;
    settings.engine = testing_engines::engineFor(mode);
    settings.showVerb = settings.showDigest = settings.showTags = true;
    RunResult r = run(input, settings);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), records);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\r'), 0);
    // The verb, digest and tags columns each bring one tab, so a tab let through from a digest
    // would raise the count.
    EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\t')), 3 * records);
  }
}

// What the loop writes, worked out one record at a time through the
// handler's single-record path (the digest hashed alone by OpenSSL): the
// lines, the error lines, and both as they follow each other.
struct Expected {
  std::string out, err, both;
};

// Cuts the input as the loop does, each record with its separator still on, and counts empty
// records too so that the error lines carry the same numbers.
Expected oneAtATime(const std::string& input, const ToolSettings& settings) {
  RecordHandler handler(settings);
  Expected e;
  uint64_t counter = 0;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find(static_cast<char>(settings.recordSep), start);
    end = end == std::string::npos ? input.size() : end + 1;
    std::string record = input.substr(start, end - start);
    ++counter;
    std::string line;
    // A skipped record leaves line empty, so appending it below adds nothing.
    if (handler.handle(record, line) == RecordHandler::Outcome::Failed) {
      line = "<stdin>:" + std::to_string(counter) + ": " + handler.failure() + ": " +
             std::string(handler.detail()) + "\n";
      e.err += line;
    } else {
      e.out += line;
    }
    e.both += line;
    // An input that ends in a separator stops here, without the empty rest that the loop still
    // handles; that rest would give no line anyway.
    if (end == input.size()) break;
    start = end;
  }
  return e;
}

// The loop hashes the digests of the records at hand together and writes
// their lines later; every byte must be what handling each record alone
// gives. Records of every length from empty to past a thousand bytes,
// records that cannot be split at every distance from one another (so the
// batches are cut short at every point), and more records than a batch
// holds, under each mode and output form.
TEST(RecordLoop, BatchedLinesAreThoseOfOneRecordAtATime) {
  std::mt19937 rng(28);
  const std::vector<std::string> sql = {
      "SELECT a, b FROM t WHERE id = 42", "select * from orders o join items i on i.o = o.id where o.x in (1,2,3)",
      "/* app=web,user=7 */ UPDATE t SET a = 'x' WHERE b = 2", "insert into t (a, b) values (1, 'x'), (2, 'y')",
      "select 1; select 2"};
  const std::vector<std::string> redisCommands = {"GET user:1000", "SET session:abc payload EX 3600",
                                                  "HMSET h a 1 b 2", "unknown command", "CLIENT KILL 1.2.3.4:5"};
  auto inputFor = [&](const std::vector<std::string>& queries) {
    std::string input;
    for (int i = 0; i < 1500; ++i) {
      // One number makes all the choices for a record. The divisors 11, 5, 7 and 13 share no
      // factor, so the choices combine freely: a multiple of 77 gives a long record that cannot be
      // split.
      const uint32_t r = rng();
      input += std::to_string(i);
      if (r % 11 != 0) input += '\t';  // else: no field to split off
      std::string q = queries[r % queries.size()];
      if (r % 7 == 0) q += " /* " + std::string((r >> 8) % 1100, 'x') + " */ AND c = 1";
      input += q;
      input += '\0';
      // The second separator ends an empty record, which shifts the numbers in later error lines
      // by one.
      if (r % 13 == 0) input += '\0';  // an empty record, counted
    }
    return input + "9\tGET last";  // the last without a separator
  };
  const std::function<void(ToolSettings&)> forms[] = {
      [](ToolSettings&) {},
      [](ToolSettings& s) { s.decimal = true; },
      [](ToolSettings& s) { s.showVerb = s.showDigest = s.showTags = true; },
      [](ToolSettings& s) {
        s.showDigest = true;
        s.fieldSep = 0xA7;
      },
  };
  for (const char* mode : {"mysql", "pgsql", "mssql", "redis"}) {
    const std::string input = inputFor(std::string_view(mode) == "redis" ? redisCommands : sql);
    for (size_t f = 0; f < std::size(forms); ++f) {
      SCOPED_TRACE(std::string(mode) + ", output form " + std::to_string(f));
      ToolSettings settings;
      settings.engine = testing_engines::engineFor(mode);
      settings.extraFields = 1;
      forms[f](settings);
      std::string sepInput = input;
      // The input is built with tabs. The form that splits at 0xA7 needs them swapped, or none of
      // its records would split.
      if (settings.fieldSep != '\t') std::replace(sepInput.begin(), sepInput.end(), '\t', '\xA7');
      const Expected want = oneAtATime(sepInput, settings);
      // Makes sure that some records do fail; otherwise the checks of the error lines and their
      // order would compare nothing.
      ASSERT_NE(want.err, "");
      const RunResult got = run(sepInput, settings);
      EXPECT_EQ(got.status, 0);
      EXPECT_EQ(got.out, want.out);
      EXPECT_EQ(got.err, want.err);
      // Lines and error lines written to one file keep their order.
      const int inFd = memFile(sepInput);
      const int bothFd = memFile("");
      EXPECT_EQ(runRecordLoop(inFd, bothFd, bothFd, settings), 0);
      // Holds because the loop finishes the waiting lines before it writes the error line of a
      // failed record.
      EXPECT_EQ(fileContents(bothFd), want.both);
      close(inFd);
      close(bothFd);
    }
  }
}

}  // namespace
}  // namespace ov::tool
