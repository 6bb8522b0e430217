/*
 * Writes a fatal message straight to descriptor 2, continuing after partial writes, then exits
 * without running destructors or atexit handlers.
 */
#include "config/error.h"

#include <unistd.h>

#include <cstdlib>

namespace ov::config {

void fatalError(const std::string& message) {
  std::string line = message + "\n";
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(2, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  std::_Exit(2);
}

}  // namespace ov::config
