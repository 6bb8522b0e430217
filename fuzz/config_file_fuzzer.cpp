// The tool's start-up reading one configuration file of arbitrary bytes.

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "fuzz/tool_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process ID keeps fuzz processes that run side by side from overwriting each other's file.
  static const std::string path = "/tmp/ov-config-fuzz-" + std::to_string(getpid()) + ".json";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  // A write may take fewer bytes than asked, so each round continues from done.
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  ov::fuzz::runToolSetup({"--config-file=" + path}, {});
  unlink(path.c_str());
  return 0;
}
