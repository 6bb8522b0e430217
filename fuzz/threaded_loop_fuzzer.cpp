// The threaded record loop on arbitrary bytes, with small batches so that
// records meet batch ends everywhere: standard output, standard error and
// the exit status equal those of the single-threaded loop.

#include <unistd.h>

#include <string>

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
  const Run threaded = runOver(input, [&](int i, int o, int e) {
    return ov::tool::runThreadedLoop(i, o, e, settings, workers, batchBytes);
  });
  OV_FUZZ_CHECK(threaded.status == single.status);
  OV_FUZZ_CHECK(threaded.err == single.err);
  OV_FUZZ_CHECK(threaded.out == single.out);
  return 0;
}
