/*
 * Gives each input a name for messages and a descriptor to read from. inputSources only builds the
 * list; a file is opened when open is called on its entry. owned_ tells whether the descriptor was
 * opened here, and close and the destructor act only on such a one.
 */
#include "tools/ov-query-id/input_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace ov::tool {

namespace {

constexpr const char* kStdinName = "<stdin>";

}  // namespace

InputSource::InputSource(std::string name, std::string path, int fd)
    : name_(std::move(name)), path_(std::move(path)), fd_(fd) {}

// Takes the ownership away from the other object, whose destructor would otherwise close the
// descriptor this one now uses.
InputSource::InputSource(InputSource&& other) noexcept
    : name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      fd_(other.fd_),
      owned_(std::exchange(other.owned_, false)) {}

InputSource::~InputSource() { close(); }

InputSource InputSource::standardInput(int fd) { return InputSource(kStdinName, {}, fd); }

InputSource InputSource::named(const std::string& path, int stdinFd) {
  // The source is then named <stdin> in messages, not "-".
  if (path == "-") return standardInput(stdinFd);
  return InputSource(path, path, -1);
}

int InputSource::open(int& err) {
  // An empty path marks standard input, and owned_ a file that is open already, so repeated calls
  // return the same descriptor. After close, a file is opened anew and read from its start.
  if (path_.empty() || owned_) return fd_;
  int fd;
  do {
    fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  fd_ = fd;
  owned_ = true;
  return fd_;
}

void InputSource::close() {
  if (!owned_) return;
  ::close(fd_);  // read-only: nothing can be lost here
  owned_ = false;
  fd_ = -1;
}

std::vector<InputSource> inputSources(std::span<const std::string> files, int stdinFd) {
  std::vector<InputSource> sources;
  if (files.empty()) {
    sources.push_back(InputSource::standardInput(stdinFd));
    return sources;
  }
  sources.reserve(files.size());
  for (const std::string& path : files) sources.push_back(InputSource::named(path, stdinFd));
  return sources;
}

}  // namespace ov::tool
