// The threaded record loop on arbitrary bytes, with small batches so that
// records meet batch ends everywhere: standard output, standard error and
// the exit status equal those of the single-threaded loop, both when the
// input is a regular file (read in byte ranges) and when it is a pipe (read
// as a stream).

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "fuzz/loop_settings.h"
#include "tools/ov-query-id/record_loop.h"
#include "tests/support/test_fds.h"
#include "tools/ov-query-id/threaded_loop.h"

namespace {

struct Run {
  std::string out, err;
  int status = -1;
};

template <typename Loop>
Run runOver(std::string_view input, Loop loop) {
  Run r;
  const int inFd = ov::tool::testing_fds::memFile(input);
  const int outFd = ov::tool::testing_fds::memFile({});
  const int errFd = ov::tool::testing_fds::memFile({});
  if (inFd >= 0 && outFd >= 0 && errFd >= 0) {
    r.status = loop(inFd, outFd, errFd);
    r.out = ov::tool::testing_fds::fileContents(outFd);
    r.err = ov::tool::testing_fds::fileContents(errFd);
  }
  for (int fd : {inFd, outFd, errFd}) {
    if (fd >= 0) close(fd);
  }
  return r;
}

// The same with the input coming through a pipe, written by a thread.
template <typename Loop>
Run runOverPipe(std::string_view input, Loop loop) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  std::thread feeder([&] {
    for (std::string_view rest = input; !rest.empty();) {
      const ssize_t n = write(fds[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    close(fds[1]);
  });
  Run r;
  const int outFd = ov::tool::testing_fds::memFile({});
  const int errFd = ov::tool::testing_fds::memFile({});
  if (outFd >= 0 && errFd >= 0) {
    r.status = loop(fds[0], outFd, errFd);
    r.out = ov::tool::testing_fds::fileContents(outFd);
    r.err = ov::tool::testing_fds::fileContents(errFd);
  }
  close(fds[0]);  // a feeder still writing then fails and ends
  feeder.join();
  for (int fd : {outFd, errFd}) {
    if (fd >= 0) close(fd);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::InputReader in(data, size);
  const ov::tool::ToolSettings settings = ov::fuzz::readLoopSettings(in);
  const uint8_t shape = in.byte();
  const unsigned workers = 1 + shape % 4;
  const size_t batchBytes = 1 + (shape >> 2) * 3;
  const std::string_view input = in.rest();

  const Run single = runOver(input, [&](int i, int o, int e) {
    return ov::tool::runRecordLoop(i, o, e, settings);
  });
  auto threadedLoop = [&](int i, int o, int e) {
    return ov::tool::runThreadedLoop(i, o, e, settings, workers, batchBytes);
  };
  const Run ranges = runOver(input, threadedLoop);
  OV_FUZZ_CHECK(ranges.status == single.status);
  OV_FUZZ_CHECK(ranges.err == single.err);
  OV_FUZZ_CHECK(ranges.out == single.out);
  const Run stream = runOverPipe(input, threadedLoop);
  OV_FUZZ_CHECK(stream.status == single.status);
  OV_FUZZ_CHECK(stream.err == single.err);
  OV_FUZZ_CHECK(stream.out == single.out);
  return 0;
}
