/*
 * Checks writeAll and readSome against real pipes. Each test brings a pipe into the state it
 * needs, by filling it or by closing one of its ends, and then compares the returned status and
 * the bytes.
 */
#include "tools/ov-query-id/fd_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

namespace ov::tool {
namespace {

// A non-blocking pipe fills up; writeAll waits for room instead of
// dropping bytes.
TEST(WriteAll, WaitsOnFullNonBlockingPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  // One mebibyte is more than a Linux pipe holds by default (64 KiB), so the writer has to wait
  // for the reader many times.
  std::string data(1 << 20, 'x');
  // Marks the start of each 4096-byte block with the next letter, a at 0 and b at 4096, so that a
  // lost block shifts the pattern.
  for (size_t i = 0; i < data.size(); i += 4096) data[i] = static_cast<char>('a' + (i / 4096) % 26);
  std::string got;
  std::thread reader([&] {
    char block[8192];
    for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;) {
      got.append(block, static_cast<size_t>(n));
      // The pause slows the reader down so that the pipe stays full.
      usleep(100);
    }
  });
  EXPECT_EQ(writeAll(fds[1], data), WriteStatus::Ok);
  // Must come before the join: the reader's loop ends only when read returns 0, which needs the
  // write end closed.
  close(fds[1]);
  reader.join();
  close(fds[0]);
  // Compared inside EXPECT_TRUE so that a failure prints the size and not the whole megabyte.
  EXPECT_TRUE(got == data) << "got " << got.size() << " bytes";
}

TEST(WriteAll, ReportsVanishedReaderAndOtherFailures) {
  // Otherwise the write to a pipe without a reader would kill the test process.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  EXPECT_EQ(writeAll(fds[1], "line\n"), WriteStatus::PeerGone);
  close(fds[1]);
  EXPECT_EQ(writeAll(fds[1], "line\n"), WriteStatus::Failed);  // closed descriptor
  EXPECT_EQ(writeAll(fds[1], ""), WriteStatus::Ok);            // nothing to write
}

TEST(ReadSome, DataEndAndFailure) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  close(fds[1]);
  char buffer[16];
  size_t got = 0;
  int err = 0;
  EXPECT_EQ(readSome(fds[0], buffer, sizeof buffer, got, err), ReadStatus::Data);
  EXPECT_EQ(std::string(buffer, got), "abc");
  EXPECT_EQ(readSome(fds[0], buffer, sizeof buffer, got, err), ReadStatus::End);
  close(fds[0]);
  EXPECT_EQ(readSome(fds[0], buffer, sizeof buffer, got, err), ReadStatus::Failed);
  EXPECT_EQ(err, EBADF);
}

}  // namespace
}  // namespace ov::tool
