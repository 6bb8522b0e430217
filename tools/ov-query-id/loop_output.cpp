/*
 * Writes the error lines of a record loop. Each method flushes the buffered output, builds its
 * line in the shared message_ and passes it to writeAll in one call.
 */
#include "tools/ov-query-id/loop_output.h"

#include <cstring>

#include "tools/ov-query-id/fd_io.h"

namespace ov::tool {

void LoopOutput::recordError(uint64_t counter, std::string_view what, std::string_view detail) {
  out_.flush();
  // assign drops the previous message. Source a.txt and counter 3 start the line with "a.txt:3: ".
  message_.assign(source_).append(":").append(std::to_string(counter)).append(": ").append(what);
  message_.append(": ").append(detail).push_back('\n');
  writeAll(errFd_, message_);  // nothing more can be done if this fails
}

void LoopOutput::readError(uint64_t counter, int err) {
  out_.flush();
  message_.assign(source_).append(":").append(std::to_string(counter));
  message_.append(": error reading input: ").append(std::strerror(err)).push_back('\n');
  writeAll(errFd_, message_);
}

void LoopOutput::openError(int err) {
  out_.flush();
  message_.assign(source_).append(": unable to open: ").append(std::strerror(err));
  message_.push_back('\n');
  writeAll(errFd_, message_);
}

}  // namespace ov::tool
