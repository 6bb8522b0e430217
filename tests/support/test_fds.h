#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace ov::tool::testing_fds {

// An anonymous in-memory file holding the given bytes, positioned at its
// start; -1 on failure.
inline int memFile(std::string_view bytes) {
  int fd = memfd_create("ov-test", 0);
  if (fd < 0) return -1;
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) {
      close(fd);
      return -1;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Everything in the file from its start.
inline std::string fileContents(int fd) {
  std::string all;
  char block[65536];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) all.append(block, static_cast<size_t>(n));
  return all;
}

}  // namespace ov::tool::testing_fds
