// The record loop over files named on the command line: one stream of
// records, each file ending its last record, errors named and counted per
// source, unopenable or unreadable files reported while the rest is read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/ov-query-id/record_loop.h"
#include "tests/support/test_engines.h"
#include "tests/support/test_fds.h"

namespace ov::tool {
namespace {

using namespace std::string_literals;
using testing_fds::fileContents;
using testing_fds::memFile;

// A temporary directory holding the named files; "{dir}" in a file argument
// stands for it.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ov-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }

  struct Result {
    std::string out;
    std::string err;
    int status = -1;
  };

  Result run(std::vector<std::string> args, const std::string& stdinBytes, const ToolSettings& s) {
    for (std::string& a : args) {
      if (a.rfind("{dir}", 0) == 0) a = dir_ + a.substr(5);
    }
    const int in = memFile(stdinBytes);
    const int out = memFile("");
    const int err = memFile("");
    Result r;
    r.status = runRecordLoop(args, in, out, err, s);
    r.out = fileContents(out);
    r.err = fileContents(err);
    for (int fd : {in, out, err}) close(fd);
    // Paths in messages are shown relative to the directory.
    for (size_t at; (at = r.err.find(dir_)) != std::string::npos;) r.err.replace(at, dir_.size(), "{dir}");
    return r;
  }

  std::string dir_;
};

ToolSettings redisDigests(uint64_t extraFields = 0) {
  ToolSettings s;
  s.engine = testing_engines::engineFor("redis");
  s.showDigest = true;
  s.extraFields = extraFields;
  return s;
}

TEST_F(FilesTest, FilesAreOneStreamAndEachEndsItsLastRecord) {
  write("a", "get a\0get b"s);  // last record without a separator
  write("b", "set c 1\0"s);
  write("empty", "");
  write("nuls", "\0\0"s);
  // Each run must give the lines of the same records read from standard
  // input alone, as given in "same".
  const struct {
    std::vector<std::string> args;
    std::string stdinBytes;
    std::string same;
  } cases[] = {
      {{"{dir}/a", "{dir}/b"}, "", "get a\0get b\0set c 1\0"s},
      // "-" is standard input, at its place in the order.
      {{"{dir}/b", "-", "{dir}/a"}, "get z", "set c 1\0get z\0get a\0get b"s},
      // Standard input named twice is read once: the second time it is at
      // its end.
      {{"-", "-"}, "get z\0"s, "get z"},
      {{"{dir}/empty", "{dir}/nuls", "{dir}/empty"}, "get z", ""},
      // Without files, standard input alone.
      {{}, "get z", "get z"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    const Result r = run(c.args, c.stdinBytes, redisDigests());
    const Result want = run({}, c.same, redisDigests());
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_EQ(r.err, "") << label;
    EXPECT_EQ(r.out, want.out) << label;
  }
  // The end of a file is the end of a record: "get a" + "rgs" is not read
  // as one query.
  write("half", "get a");
  write("rest", "rgs\0"s);
  EXPECT_EQ(run({"{dir}/half", "{dir}/rest"}, "", redisDigests()).out,
            run({}, "get a\0rgs"s, redisDigests()).out);
}

TEST_F(FilesTest, ErrorLinesNameTheSourceAndCountItsRecords) {
  write("a", "x\tget a\0bad\0\0bad"s);
  write("b", "bad\0"s);
  const Result r = run({"{dir}/a", "-", "{dir}/b"}, "x\tget z\0bad"s, redisDigests(1));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, run({}, "x\tget a\0x\tget z"s, redisDigests(1)).out);
  EXPECT_EQ(r.err,
            "{dir}/a:2: unable to split fields: no separators found\n"
            "{dir}/a:4: unable to split fields: no separators found\n"
            "<stdin>:2: unable to split fields: no separators found\n"
            "{dir}/b:1: unable to split fields: no separators found\n");
}

TEST_F(FilesTest, UnopenableAndUnreadableFilesAreReportedAndTheRestIsRead) {
  write("a", "get a\0"s);
  write("locked", "get b\0"s);
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
  const bool root = geteuid() == 0;  // root opens any file
  if (!root) {
    ASSERT_EQ(chmod((dir_ + "/locked").c_str(), 0), 0);
  }
  const Result r = run({"{dir}/missing", "{dir}/a", "{dir}/sub", "{dir}/locked", "-"}, "get z", redisDigests());
  EXPECT_EQ(r.status, 1);
  const auto line = [&](const std::string& query) { return run({}, query, redisDigests()).out; };
  std::string out = line("get a");
  std::string err = "{dir}/missing: unable to open: No such file or directory\n"
                    "{dir}/sub:1: error reading input: Is a directory\n";
  if (root) {
    out += line("get b");
  } else {
    err += "{dir}/locked: unable to open: Permission denied\n";
  }
  out += line("get z");
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
}

}  // namespace
}  // namespace ov::tool
