/*
 * Reads and writes raw descriptors, blocking or not, and reports the outcome as a status. writeAll
 * and readSome repeat a call that a signal interrupted, and sleep in waitReady when the descriptor
 * has no room or no data yet. occupyClosedStandardFds stands apart and has to run before the
 * program opens anything else.
 */
#include "tools/ov-query-id/fd_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace ov::tool {
namespace {

// Waits until fd can take or give more bytes; false if waiting itself fails.
bool waitReady(int fd, short events) {
  pollfd p{fd, events, 0};
  for (;;) {
    int rc = ::poll(&p, 1, -1);
    // Without a timeout, poll returns here only when something happened. An error or hang-up
    // counts too; the read or write that follows reports it.
    if (rc >= 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

WriteStatus writeAll(int fd, std::string_view bytes, int* err) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitReady(fd, POLLOUT)) continue;
    // This result can be seen only while SIGPIPE is ignored; by default the signal ends the
    // process first.
    if (n < 0 && errno == EPIPE) return WriteStatus::PeerGone;
    // A write of zero bytes without an error makes no progress either.
    if (err != nullptr) *err = n < 0 ? errno : EIO;
    return WriteStatus::Failed;
  }
  return WriteStatus::Ok;
}

void occupyClosedStandardFds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int stub = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    // open takes the lowest free number, which is normally fd itself as the loop goes upwards.
    // Only another number has to be moved.
    if (stub >= 0 && stub != fd) {
      ::dup2(stub, fd);
      ::close(stub);
    }
  }
}

ReadStatus readSome(int fd, char* buffer, size_t size, size_t& got, int& err) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n > 0) {
      got = static_cast<size_t>(n);
      return ReadStatus::Data;
    }
    if (n == 0) return ReadStatus::End;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitReady(fd, POLLIN)) continue;
    // If waitReady failed, errno is the one poll left.
    err = errno;
    return ReadStatus::Failed;
  }
}

}  // namespace ov::tool
