/*
 * Checks how RecordReader splits input across block boundaries, from pipes and on read errors. The
 * splitting tests go through readAll, which drives the reader in the order it needs: take records
 * until none is complete, fill, and take the rest only at end of input. The expected records,
 * joined, give back the input with its separators, so a lost or repeated byte fails.
 */
#include "tools/ov-query-id/record_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_fds.h"

namespace ov::tool {
namespace {

using testing_fds::memFile;

struct ReadResult {
  std::vector<std::string> records;
  bool failed = false;
};

// Reads all records the way the record loop does: complete records first,
// then more input, then the rest at end of input.
ReadResult readAll(int fd, unsigned char sep, size_t blockSize) {
  RecordReader reader(fd, sep, blockSize);
  ReadResult result;
  for (;;) {
    std::span<char> record;
    if (reader.takeRecord(record)) {
      // Copied out at once, because the next fill may move or replace the buffer the span points
      // into.
      result.records.emplace_back(record.begin(), record.end());
      continue;
    }
    int err = 0;
    RecordReader::Fill fill = reader.fill(err);
    if (fill == RecordReader::Fill::Data) continue;
    if (fill == RecordReader::Fill::Failed) {
      result.failed = true;
      return result;
    }
    std::span<char> rest = reader.takeRest();
    // Added even when empty, so input that ends with a separator gives an empty last record.
    result.records.emplace_back(rest.begin(), rest.end());
    return result;
  }
}

struct ReaderCase {
  std::string input;
  unsigned char sep;
  std::vector<std::string> records;  // separators included; the last is the rest
};

TEST(RecordReader, SplitsAtEverySeparatorWhateverTheBlockSize) {
  using namespace std::string_literals;
  const std::string longRecord(5000, 'x');
  const std::vector<ReaderCase> cases = {
      {"", 0, {""}},
      {"a\0"s, 0, {"a\0"s, ""}},
      {"a\0\0b"s, 0, {"a\0"s, "\0"s, "b"}},
      {"\0\0\0"s, 0, {"\0"s, "\0"s, "\0"s, ""}},
      {"x\r\ny\n", '\n', {"x\r\n", "y\n", ""}},
      {"a|bb|ccc", '|', {"a|", "bb|", "ccc"}},
      {longRecord + "\n" + longRecord, '\n', {longRecord + "\n", longRecord}},
      {"no separator at all", 0, {"no separator at all"}},
  };
  // Small blocks force the buffer to grow: with 1 byte it doubles up to 8192 to hold the 5001-byte
  // record. The largest block holds each of these inputs whole.
  for (size_t blockSize : {1u, 2u, 3u, 7u, 64u, 65536u}) {
    for (const ReaderCase& c : cases) {
      SCOPED_TRACE("block " + std::to_string(blockSize) + " input " +
                   ::testing::PrintToString(c.input.substr(0, 40)));
      int fd = memFile(c.input);
      ASSERT_GE(fd, 0);
      ReadResult got = readAll(fd, c.sep, blockSize);
      close(fd);
      EXPECT_FALSE(got.failed);
      EXPECT_EQ(got.records, c.records);
    }
  }
}

TEST(RecordReader, PipesDeliverInPieces) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string input = std::string(200000, 'a') + '\n' + "b\n" + std::string(70000, 'c');
  // The pipe holds less than the input, so the reader sees partial reads.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    std::string_view rest = input;
    while (!rest.empty()) {
      ssize_t n = write(fds[1], rest.data(), std::min<size_t>(rest.size(), 4099));
      if (n <= 0) _exit(1);
      rest.remove_prefix(static_cast<size_t>(n));
    }
    _exit(0);
  }
  // The parent must drop its write end, or the pipe would not report end of input and readAll
  // would hang.
  close(fds[1]);
  ReadResult got = readAll(fds[0], '\n', 4096);
  close(fds[0]);
  int status = 0;
  // Reaped only after reading, as the child blocks on the full pipe until the input is drained.
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got.records,
            (std::vector<std::string>{std::string(200000, 'a') + '\n', "b\n", std::string(70000, 'c')}));
}

TEST(RecordReader, ReadErrorsAreReported) {
  // A directory opens for reading, but read on it fails with EISDIR.
  int fd = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  RecordReader reader(fd, 0);
  int err = 0;
  EXPECT_EQ(reader.fill(err), RecordReader::Fill::Failed);
  EXPECT_EQ(err, EISDIR);
  close(fd);
}

}  // namespace
}  // namespace ov::tool
