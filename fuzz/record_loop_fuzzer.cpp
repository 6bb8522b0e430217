// The whole record loop on arbitrary bytes: every non-empty record gives
// exactly one output line or one error line, and the loop ends with 0.

#include <unistd.h>

#include <algorithm>
#include <string>

#include "fuzz/loop_settings.h"
#include "tools/ov-query-id/record_loop.h"
#include "tests/support/test_fds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::InputReader in(data, size);
  const ov::tool::ToolSettings settings = ov::fuzz::readLoopSettings(in);
  const std::string_view input = in.rest();

  const int inFd = ov::tool::testing_fds::memFile(input);
  const int outFd = ov::tool::testing_fds::memFile({});
  const int errFd = ov::tool::testing_fds::memFile({});
  if (inFd < 0 || outFd < 0 || errFd < 0) return 0;
  OV_FUZZ_CHECK(ov::tool::runRecordLoop(inFd, outFd, errFd, settings) == 0);
  const std::string out = ov::tool::testing_fds::fileContents(outFd);
  const std::string err = ov::tool::testing_fds::fileContents(errFd);
  close(inFd);
  close(outFd);
  close(errFd);

  // Count the records that are not empty once their separator is removed.
  size_t records = 0, length = 0;
  for (unsigned char c : input) {
    if (c == settings.recordSep) {
      records += length > 0;
      length = 0;
    } else {
      ++length;
    }
  }
  records += length > 0;

  const size_t errorLines = static_cast<size_t>(std::count(err.begin(), err.end(), '\n'));
  OV_FUZZ_CHECK(out.empty() || out.back() == '\n');
  // Lines are countable when no column can hold a line feed of its own.
  if (settings.extraFields == 0 && !settings.showDigest && !settings.showTags &&
      settings.fieldSep != '\n') {
    const size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
    OV_FUZZ_CHECK(lines + errorLines == records);
  } else {
    OV_FUZZ_CHECK(errorLines <= records);
  }
  return 0;
}
