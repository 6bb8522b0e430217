#include "tools/ov-query-id/threaded_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/ov-query-id/input_source.h"
#include "tools/ov-query-id/record_loop.h"
#include "tests/support/test_engines.h"
#include "tests/support/test_fds.h"

namespace ov::tool {
namespace {

using namespace std::string_literals;
using testing_fds::fileContents;
using testing_fds::memFile;

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
};

// How the input reaches the loop: a regular file, which the workers read in
// byte ranges, or a pipe, read as a stream.
enum class Input { File, Pipe };

const char* inputName(Input kind) { return kind == Input::File ? "file" : "pipe"; }

// A pipe whose write end a thread fills with bytes and closes.
class FedPipe {
 public:
  explicit FedPipe(std::string bytes) {
    if (pipe2(fds_, O_CLOEXEC) != 0) return;
    feeder_ = std::thread([this, bytes = std::move(bytes)] {
      std::string_view rest = bytes;
      while (!rest.empty()) {
        const ssize_t n = ::write(fds_[1], rest.data(), rest.size());
        if (n <= 0) break;  // the loop went away (a test failure shows why)
        rest.remove_prefix(static_cast<size_t>(n));
      }
      close(fds_[1]);
    });
  }
  ~FedPipe() {
    if (fds_[0] < 0) return;
    close(fds_[0]);
    feeder_.join();
  }
  int readFd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
  std::thread feeder_;
};

// Runs the single-threaded loop (workers 0) or the threaded one reading
// in, which stays open; output and errors go to files of their own.
RunResult runReading(int in, const ToolSettings& settings, unsigned workers, size_t batchBytes) {
  const int outFd = memFile("");
  const int errFd = memFile("");
  RunResult r;
  if (workers == 0) {
    ToolSettings single = settings;
    single.threads = 1;
    r.status = runRecordLoop(in, outFd, errFd, single);
  } else {
    r.status = runThreadedLoop(in, outFd, errFd, settings, workers, batchBytes);
  }
  r.out = fileContents(outFd);
  r.err = fileContents(errFd);
  close(outFd);
  close(errFd);
  return r;
}

// Runs the single-threaded loop (workers 0) or the threaded one over input.
RunResult run(const std::string& input, const ToolSettings& settings, unsigned workers,
              size_t batchBytes = kBatchBytes, Input kind = Input::File) {
  if (kind == Input::Pipe) {
    FedPipe fed(input);
    return runReading(fed.readFd(), settings, workers, batchBytes);
  }
  const int inFd = memFile(input);
  RunResult r = runReading(inFd, settings, workers, batchBytes);
  close(inFd);
  return r;
}

ToolSettings settingsFor(const std::string& mode, const std::function<void(ToolSettings&)>& edit = {}) {
  ToolSettings s;
  s.engine = testing_engines::engineFor(mode);
  if (edit) edit(s);
  return s;
}

// Inputs whose records meet the ends of small batches at every offset:
// records of every length from 0 to 40, empty records in runs, records that
// fail to split, a record far longer than a batch, and no final separator.
std::string batchEdgeInput(char sep) {
  std::string in;
  for (int len = 0; len <= 40; ++len) {
    in += std::to_string(len % 10) + "\t";
    in += std::string(static_cast<size_t>(len), 'a' + static_cast<char>(len % 26));
    in += sep;
    if (len % 7 == 0) in += std::string(static_cast<size_t>(len % 3) + 1, sep);
    if (len % 5 == 0) in += "no field separator"s + sep;
  }
  in += "9\tSELECT x FROM t WHERE a IN (" + std::string(3 * kBatchBytes, '1') + ")" + sep;
  for (int i = 0; i < 200; ++i) in += std::to_string(i) + "\tGET user:" + std::to_string(i) + sep;
  in += "7\tselect 'last' from t";
  return in;
}

// Whatever the batch size and the number of workers, the threaded loop
// prints what the single-threaded loop prints: lines, error lines with
// their record numbers, and status.
TEST(ThreadedLoop, SameBytesAsTheSingleThreadedLoop) {
  std::mt19937 random(20261215);
  std::string noise(60000, '\0');
  for (char& c : noise) c = static_cast<char>(random() % 7 == 0 ? 0 : random() & 0xFF);

  struct Case {
    std::string name;
    ToolSettings settings;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"redis, batch edges", settingsFor("redis", [](ToolSettings& s) {
         s.extraFields = 1;
         s.showVerb = s.showDigest = true;
       }), batchEdgeInput('\0')},
      {"mysql, batch edges, line feed records", settingsFor("mysql", [](ToolSettings& s) {
         s.recordSep = '\n';
         s.extraFields = 1;
         s.showDigest = s.showTags = true;
       }), batchEdgeInput('\n')},
      {"mssql, random bytes", settingsFor("mssql", [](ToolSettings& s) { s.showDigest = true; }), noise},
      {"pgsql, random bytes, two pass-through fields",
       settingsFor("pgsql", [](ToolSettings& s) {
         s.extraFields = 2;
         s.decimal = true;
       }),
       noise},
      {"empty input", settingsFor("redis"), ""},
      {"only separators", settingsFor("mysql"), std::string(5000, '\0')},
      {"one record without separator", settingsFor("mysql"), "SELECT 1"},
      {"one record far longer than a batch", settingsFor("mysql"), "SELECT '" + std::string(300000, 'x') + "'"},
      {"long records between separators", settingsFor("mysql"),
       "\0SELECT '"s + std::string(70000, 'x') + "'\0\0SELECT 1\0SELECT '"s + std::string(9000, 'y') + "'\0"s},
      {"every record fails", settingsFor("redis", [](ToolSettings& s) { s.extraFields = 3; }),
       "a\tb\0"s + "c\0"s + "\0"s + "d\te\tf"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult want = run(c.input, c.settings, 0);
    for (Input kind : {Input::File, Input::Pipe}) {
      for (size_t batch : {size_t{1}, size_t{61}, size_t{4096}, kBatchBytes}) {
        // Ranges of one byte cost a read and a batch each: small inputs only.
        if (kind == Input::File && batch == 1 && c.input.size() > 16384) continue;
        for (unsigned workers : {1u, 2u, 5u}) {
          SCOPED_TRACE(std::string(inputName(kind)) + ", batch " + std::to_string(batch) + ", workers " +
                       std::to_string(workers));
          const RunResult got = run(c.input, c.settings, workers, batch, kind);
          EXPECT_EQ(got.status, want.status);
          EXPECT_EQ(got.err, want.err);
          ASSERT_EQ(got.out, want.out);
        }
      }
    }
  }
}

TEST(ThreadedLoop, StartUpAndReadErrorsAsTheSingleThreadedLoop) {
  RunResult r = run("get k\0"s, settingsFor("redis", [](ToolSettings& s) { s.engine = nullptr; }), 4);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "no digest engine\n");

  int dir = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  int outFd = memFile("");
  int errFd = memFile("");
  EXPECT_EQ(runThreadedLoop(dir, outFd, errFd, settingsFor("redis"), 3), 1);
  EXPECT_EQ(fileContents(outFd), "");
  EXPECT_EQ(fileContents(errFd), "<stdin>:1: error reading input: Is a directory\n");
  close(dir);
  close(outFd);
  close(errFd);

  // A regular file with bytes in it that cannot be read (opened for writing
  // only): the first read of a range fails as the first read of a stream.
  const int data = memFile("get k\0get k\0"s);
  const int writeOnly = open(("/proc/self/fd/" + std::to_string(data)).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writeOnly, 0);
  for (unsigned workers : {0u, 3u}) {
    const int o = memFile("");
    const int e = memFile("");
    const int status = workers == 0 ? runRecordLoop(writeOnly, o, e, settingsFor("redis"))
                                    : runThreadedLoop(writeOnly, o, e, settingsFor("redis"), workers);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(fileContents(o), "");
    EXPECT_EQ(fileContents(e), "<stdin>:1: error reading input: Bad file descriptor\n");
    close(o);
    close(e);
  }
  close(writeOnly);
  close(data);
}

// Files named on the command line, read by the threaded loop, give the
// bytes of the single-threaded loop: records counted per file, each file
// ending its last record, unopenable and unreadable files reported in
// their places, and the exit status. Also on a full device.
class ThreadedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ov-threaded-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }

  // Runs the single-threaded loop (workers 0) or the threaded one over the
  // files (relative to the directory, "-" for stdinBytes); outPath: where
  // standard output goes (empty: a file read back into out).
  RunResult run(const std::vector<std::string>& names, const std::string& stdinBytes,
                const ToolSettings& settings, unsigned workers, size_t batchBytes = kBatchBytes,
                const char* outPath = nullptr) {
    std::vector<std::string> files;
    for (const std::string& n : names) files.push_back(n == "-" ? n : dir_ + "/" + n);
    const int inFd = memFile(stdinBytes);
    const int outFd = outPath != nullptr ? open(outPath, O_WRONLY | O_CLOEXEC) : memFile("");
    const int errFd = memFile("");
    RunResult r;
    if (workers == 0) {
      ToolSettings single = settings;
      single.threads = 1;
      r.status = runRecordLoop(files, inFd, outFd, errFd, single);
    } else {
      std::vector<InputSource> sources = inputSources(files, inFd);
      r.status = runThreadedLoop(sources, outFd, errFd, settings, workers, batchBytes);
    }
    if (outPath == nullptr) r.out = fileContents(outFd);
    r.err = fileContents(errFd);
    for (int fd : {inFd, outFd, errFd}) close(fd);
    for (size_t at; (at = r.err.find(dir_)) != std::string::npos;) r.err.replace(at, dir_.size(), "{dir}");
    return r;
  }

  std::string dir_;
};

TEST_F(ThreadedFiles, SameBytesAsTheSingleThreadedLoop) {
  write("a", "1\tGET user:1000\0"s + "2\tget k");  // no final separator
  write("b", "3\tget k\0oops\0\0"s + "4\tSET user:42 hello\0no tab either"s);
  write("empty", "");
  write("seps", "\0\0\0"s);
  write("edges", batchEdgeInput('\0'));
  // One record longer than a batch and its look-ahead, alone and between
  // short ones, so that whole ranges hold no start of a record.
  write("huge", "1\tGET " + std::string(200000, 'k'));
  write("hugesep", "\0\0"s + "2\tGET " + std::string(150000, 'v') + "\0oops\0"s + "3\tget k\0"s);
  std::filesystem::create_directory(dir_ + "/dir");
  const std::string stdinBytes = "5\tGET user:7\0fails\0"s + "6\tget k";
  const ToolSettings settings = settingsFor("redis", [](ToolSettings& s) {
    s.extraFields = 1;
    s.showDigest = true;
  });

  struct Case {
    std::string name;
    std::vector<std::string> files;
    std::string expectErr;  // checked against the single-threaded loop too
  };
  const std::vector<Case> cases = {
      {"several files, standard input between them",
       {"a", "b", "-", "empty", "seps", "a"},
       "{dir}/b:2: unable to split fields: no separators found\n"
       "{dir}/b:5: unable to split fields: no separators found\n"
       "<stdin>:2: unable to split fields: no separators found\n"},
      {"an unopenable file and a directory among them",
       {"missing", "a", "dir", "b", "missing", "-"},
       "{dir}/missing: unable to open: No such file or directory\n"
       "{dir}/dir:1: error reading input: Is a directory\n"
       "{dir}/b:2: unable to split fields: no separators found\n"
       "{dir}/b:5: unable to split fields: no separators found\n"
       "{dir}/missing: unable to open: No such file or directory\n"
       "<stdin>:2: unable to split fields: no separators found\n"},
      {"batch edges across files", {"edges", "b", "edges", "dir"}, ""},
      {"long records, empty files", {"huge", "empty", "hugesep", "seps", "huge"},
       "{dir}/hugesep:4: unable to split fields: no separators found\n"},
      {"only errors", {"missing", "dir"},
       "{dir}/missing: unable to open: No such file or directory\n"
       "{dir}/dir:1: error reading input: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult want = run(c.files, stdinBytes, settings, 0);
    if (!c.expectErr.empty()) {
      EXPECT_EQ(want.err, c.expectErr);
    }
    // A file that cannot be opened or read makes the status 1.
    const bool fileFailed = want.err.find("unable to open") != std::string::npos ||
                            want.err.find("error reading input") != std::string::npos;
    EXPECT_EQ(want.status, fileFailed ? 1 : 0);
    for (size_t batch : {size_t{7}, size_t{61}, kBatchBytes}) {
      for (unsigned workers : {1u, 2u, 5u}) {
        SCOPED_TRACE("batch " + std::to_string(batch) + ", workers " + std::to_string(workers));
        const RunResult got = run(c.files, stdinBytes, settings, workers, batch);
        EXPECT_EQ(got.status, want.status);
        EXPECT_EQ(got.err, want.err);
        ASSERT_EQ(got.out, want.out);
      }
    }
  }

  // The first file's lines come first, the counters start again with each
  // file, and each file's last record ends at its end.
  const RunResult lines = run({"a", "-", "a"}, stdinBytes, settings, 2);
  EXPECT_EQ(lines.out,
            "1\t0afb06133cc99d5c\tget user:?\n2\t693b1fbfe9bbab62\tget k\n"
            "5\t0afb06133cc99d5c\tget user:?\n6\t693b1fbfe9bbab62\tget k\n"
            "1\t0afb06133cc99d5c\tget user:?\n2\t693b1fbfe9bbab62\tget k\n");
}

// A FIFO among regular files is read as a stream between files read in
// ranges, and opened only once the lines of the files before it are out.
TEST_F(ThreadedFiles, FifoBetweenFiles) {
  write("a", "1\tGET user:1\0oops\0"s + "2\tget k");
  write("edges", batchEdgeInput('\0'));
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string fifoBytes = "3\tGET user:3\0no tab\0"s + batchEdgeInput('\0');
  const ToolSettings settings = settingsFor("redis", [](ToolSettings& s) { s.extraFields = 1; });

  // Writes the FIFO's bytes once the loop opens it; unblocked at the end
  // should the loop never open it.
  auto runWithFifo = [&](unsigned workers, size_t batch) {
    std::thread feeder([&] {
      const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      for (std::string_view rest = fifoBytes; !rest.empty();) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
      }
      close(fd);
    });
    RunResult r = run({"a", "fifo", "edges", "a"}, "", settings, workers, batch);
    const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    feeder.join();
    if (unblock >= 0) close(unblock);
    return r;
  };
  const RunResult want = runWithFifo(0, kBatchBytes);
  EXPECT_EQ(want.status, 0);
  EXPECT_NE(want.err.find("{dir}/a:2: unable to split fields: no separators found\n"
                          "{dir}/fifo:2: unable to split fields: no separators found\n"),
            std::string::npos)
      << want.err;
  for (size_t batch : {size_t{61}, size_t{4096}, kBatchBytes}) {
    for (unsigned workers : {1u, 3u}) {
      SCOPED_TRACE("batch " + std::to_string(batch) + ", workers " + std::to_string(workers));
      const RunResult got = runWithFifo(workers, batch);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.err, want.err);
      ASSERT_EQ(got.out, want.out);
    }
  }
}

// Standard input that is a regular file is read from where its offset
// stands, as a reader would, and left at its end, so that a command after
// this one in the same shell group does not read it again.
TEST(ThreadedLoop, RegularStandardInputFromItsOffset) {
  const std::string skipped = "SELECT 'not read'\0SELECT 'cut"s;
  const std::string input = "ed'\0SELECT 1\0SELECT 'x\ty'\0"s + batchEdgeInput('\0');
  const ToolSettings settings = settingsFor("mysql", [](ToolSettings& s) { s.showDigest = true; });
  RunResult want;
  for (unsigned workers : {0u, 1u, 2u, 4u}) {
    for (size_t batch : {size_t{61}, kBatchBytes}) {
      SCOPED_TRACE("batch " + std::to_string(batch) + ", workers " + std::to_string(workers));
      const int inFd = memFile(skipped + input);
      ASSERT_EQ(lseek(inFd, static_cast<off_t>(skipped.size()), SEEK_SET), static_cast<off_t>(skipped.size()));
      const RunResult got = runReading(inFd, settings, workers, batch);
      EXPECT_EQ(lseek(inFd, 0, SEEK_CUR), static_cast<off_t>(skipped.size() + input.size()));
      close(inFd);
      if (workers == 0) {
        want = got;
        // As if the bytes before the offset were not there.
        const RunResult alone = run(input, settings, 0);
        EXPECT_EQ(want.out, alone.out);
        EXPECT_EQ(want.err, alone.err);
        continue;
      }
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.err, want.err);
      ASSERT_EQ(got.out, want.out);
    }
  }
}

TEST_F(ThreadedFiles, FullDeviceEndsTheRunAsWithOneThread) {
  write("fails", "oops\0"s);
  write("ok", "1\tget k\0"s);
  const ToolSettings settings = settingsFor("redis", [](ToolSettings& s) { s.extraFields = 1; });
  const std::vector<std::vector<std::string>> runs = {
      {"fails", "missing", "ok", "fails", "missing"},
      {"ok", "missing", "fails"},
      {"fails", "missing"},
  };
  const std::vector<std::string> wantErr = {
      "{dir}/fails:1: unable to split fields: no separators found\n"
      "{dir}/missing: unable to open: No such file or directory\n"
      "<stdout>: error writing output: No space left on device\n",
      "<stdout>: error writing output: No space left on device\n",
      // Nothing written, nothing failed to write.
      "{dir}/fails:1: unable to split fields: no separators found\n"
      "{dir}/missing: unable to open: No such file or directory\n",
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    const RunResult want = run(runs[i], "", settings, 0, kBatchBytes, "/dev/full");
    EXPECT_EQ(want.err, wantErr[i]);
    EXPECT_EQ(want.status, 1);
    for (unsigned workers : {2u, 4u}) {
      const RunResult got = run(runs[i], "", settings, workers, kBatchBytes, "/dev/full");
      EXPECT_EQ(got.err, want.err);
      EXPECT_EQ(got.status, want.status);
    }
  }
}

// The real-world corpus (kept outside the tree: CORPUS, else the shared
// folder beside it) in every mode: the threaded loop prints the bytes of
// the single-threaded loop whether it reads a file in ranges, cut every
// 128 KiB or at many more places, or a pipe.
TEST(ThreadedCorpus, SameBytesForEveryMode) {
  const char* env = std::getenv("CORPUS");
  const std::filesystem::path dir = env != nullptr && *env != '\0' ? env : OV_TEST_CORPUS_DIR;
  for (const char* mode : {"mssql", "mysql", "pgsql", "redis"}) {
    SCOPED_TRACE(mode);
    const std::filesystem::path path = dir / (std::string(mode) + ".nul");
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not there";
    std::ifstream file(path, std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(input.empty());
    const ToolSettings settings = settingsFor(mode, [](ToolSettings& s) {
      s.showVerb = s.showDigest = s.showTags = true;
    });
    const RunResult want = run(input, settings, 0);
    ASSERT_EQ(want.status, 0);
    for (Input kind : {Input::File, Input::Pipe}) {
      for (size_t batch : {size_t{997}, kBatchBytes}) {
        for (unsigned workers : {2u, 4u}) {
          SCOPED_TRACE(std::string(inputName(kind)) + ", batch " + std::to_string(batch) + ", workers " +
                       std::to_string(workers));
          const RunResult got = run(input, settings, workers, batch, kind);
          EXPECT_EQ(got.status, want.status);
          EXPECT_EQ(got.err, want.err);
          ASSERT_TRUE(got.out == want.out) << "outputs of " << got.out.size() << " and " << want.out.size()
                                           << " bytes differ";
        }
      }
    }
  }
}

TEST(ThreadedLoop, WorkerCount) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(workerCount(1), 1u);
  EXPECT_EQ(workerCount(3), 3u);
  EXPECT_EQ(workerCount(0), static_cast<unsigned>(std::min<long>(std::max<long>(online, 1), kMaxWorkers)));
  EXPECT_EQ(workerCount(uint64_t{1} << 40), kMaxWorkers);
}

// Reads from fd until want bytes have come or 10 s have passed.
std::string readBytes(int fd, size_t want) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) break;
    char block[256];
    ssize_t n = read(fd, block, std::min(sizeof block, want - got.size()));
    if (n <= 0) break;
    got.append(block, static_cast<size_t>(n));
  }
  return got;
}

// A co-process writes one record and waits for its line before it writes
// the next: every line must come while the loop waits for more input, with
// one thread as with several (both hash the records at hand together).
TEST(ThreadedLoop, CoProcessGetsEachLineBeforeWritingTheNext) {
  for (uint64_t threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    int in[2];
    int out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    int errFd = memFile("");
    int status = -1;
    ToolSettings settings = settingsFor("redis", [threads](ToolSettings& s) {
      s.showDigest = true;
      s.extraFields = 1;
      s.threads = threads;
    });
    std::thread loop([&] { status = runRecordLoop(in[0], out[1], errFd, settings); });

    for (int i = 0; i < 20; ++i) {
      const std::string n = std::to_string(i);
      // A record split across two writes, then one that cannot be split.
      const std::string first = n + "\tGET us";
      ASSERT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
      const std::string second = "er:" + n + "\0"s + (i % 5 == 4 ? "bad\0"s : ""s);
      ASSERT_EQ(write(in[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
      const std::string line = n + "\t0afb06133cc99d5c\tget user:?\n";
      ASSERT_EQ(readBytes(out[0], line.size()), line) << "record " << i;
    }
    close(in[1]);
    loop.join();
    close(out[1]);
    EXPECT_EQ(readBytes(out[0], 1), "");
    EXPECT_EQ(status, 0);
    std::string wantErr;
    for (int i = 4; i < 20; i += 5) {
      wantErr += "<stdin>:" + std::to_string(i + 2 + i / 5) + ": unable to split fields: no separators found\n";
    }
    EXPECT_EQ(fileContents(errFd), wantErr);
    close(in[0]);
    close(out[0]);
    close(errFd);
  }
}

// The reader of the output goes away: the run ends with status 0 and no
// error line, also while the input stays open and the reader thread waits
// for it, and with every thread ended (the call returns).
TEST(ThreadedLoop, VanishedReaderEndsTheRun) {
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "get k\0"s;
  {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    close(out[0]);
    int inFd = memFile(input);
    int errFd = memFile("");
    ToolSettings settings = settingsFor("redis", [](ToolSettings& s) { s.threads = 3; });
    EXPECT_EQ(runRecordLoop(inFd, out[1], errFd, settings), 0);
    EXPECT_EQ(fileContents(errFd), "");
    close(out[1]);
    close(inFd);
    close(errFd);
  }
  {
    int in[2];
    int out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    close(out[0]);
    int errFd = memFile("");
    // Input open and idle after one record: the write of its line fails,
    // which must wake the reader.
    ASSERT_EQ(write(in[1], "get k\0", 6), 6);
    EXPECT_EQ(runThreadedLoop(in[0], out[1], errFd, settingsFor("redis"), 2), 0);
    EXPECT_EQ(fileContents(errFd), "");
    close(in[0]);
    close(in[1]);
    close(out[1]);
    close(errFd);
  }
}

// With the output not read, the reader stops after a bounded number of
// batches instead of taking in the whole input.
TEST(ThreadedLoop, ReadsAheadOnlyAFewBatches) {
  int in[2];
  int out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  // Small pipe buffers, so that the loop holds nearly all the input it took.
  fcntl(in[0], F_SETPIPE_SZ, 4096);
  fcntl(out[1], F_SETPIPE_SZ, 4096);
  int errFd = memFile("");
  const size_t batch = 1024;
  const unsigned workers = 2;
  int status = -1;
  std::thread loop([&] {
    status = runThreadedLoop(in[0], out[1], errFd, settingsFor("redis", [](ToolSettings& s) {
      s.showDigest = true;
    }), workers, batch);
  });
  // Records whose lines are longer than they are, so the output fills first.
  const std::string record = "get " + std::string(60, 'k') + "\0"s;
  // What the loop may hold: two batches per worker and two more, each at
  // most a batch and a record, and the carried record; the pipe buffers
  // (64 KiB each where their size cannot be set) and a batch's output.
  const size_t bound = (2 * workers + 3) * (batch + record.size()) + 2 * 65536 + 4 * batch;
  size_t written = 0;
  for (int idle = 0; idle < 20 && written < 4 * bound;) {
    pollfd p{in[1], POLLOUT, 0};
    if (poll(&p, 1, 20) == 1) {
      ASSERT_EQ(write(in[1], record.data(), record.size()), static_cast<ssize_t>(record.size()));
      written += record.size();
      idle = 0;
    } else {
      ++idle;
    }
  }
  EXPECT_LT(written, bound);
  close(in[1]);
  // Every record still gets its line once the output is read.
  std::string lines;
  std::thread drain([&] {
    char block[65536];
    for (ssize_t n; (n = read(out[0], block, sizeof block)) > 0;) lines.append(block, static_cast<size_t>(n));
  });
  loop.join();
  close(out[1]);
  drain.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(lines.size(), written / record.size() * (16 + 1 + record.size()));
  EXPECT_EQ(fileContents(errFd), "");
  close(in[0]);
  close(out[0]);
  close(errFd);
}

}  // namespace
}  // namespace ov::tool
