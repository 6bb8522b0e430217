#include "tools/ov-query-id/batch_reader.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "tools/ov-query-id/fd_io.h"

namespace ov::tool {

BatchReader::BatchReader(int fd, unsigned char sep, size_t batchBytes, int wakeFd)
    : fd_(fd), sep_(sep), batchBytes_(std::max<size_t>(batchBytes, 1)), wakeFd_(wakeFd) {}

// Whether the source can give bytes at once; with block set, waits until it
// can or the run is being ended. A source that cannot be polled counts as
// ready: the read then tells what is wrong with it.
BatchReader::Wait BatchReader::poll(bool block) const {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  const nfds_t count = wakeFd_ >= 0 ? 2 : 1;
  for (;;) {
    int rc = ::poll(fds, count, block ? -1 : 0);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return Wait::Ready;
    if (count == 2 && fds[1].revents != 0) return Wait::Woken;
    return fds[0].revents != 0 ? Wait::Ready : Wait::Idle;
  }
}

// Empties b's input and starts it with the carried bytes. A buffer grown
// for a long record goes back to the usual size.
void BatchReader::prepare(Batch& b) {
  b.size = b.recordsEnd = 0;
  b.finalRecord = b.sourceEnd = false;
  b.readError = b.openError = 0;
  const size_t want = carry_.size() + batchBytes_;
  if (b.capacity < want || b.capacity > 4 * want) {
    b.data.reset();
    b.capacity = 0;
    b.data = std::make_unique_for_overwrite<char[]>(want);
    b.capacity = want;
  }
  std::memcpy(b.data.get(), carry_.data(), carry_.size());
  b.size = carry_.size();
  carry_.clear();
  if (carry_.capacity() > 4 * batchBytes_) carry_.shrink_to_fit();
}

void BatchReader::keepTail(const Batch& b) {
  carry_.assign(b.data.get() + b.recordsEnd, b.size - b.recordsEnd);
}

void BatchReader::reset(int fd) {
  fd_ = fd;
  carry_.clear();
}

bool BatchReader::fill(Batch& b) {
  try {
    prepare(b);
  } catch (const std::bad_alloc&) {
    b.readError = ENOMEM;  // the carried record cannot be held again
    b.sourceEnd = true;
    return true;
  }
  for (;;) {
    if (b.recordsEnd > 0) {
      if (b.size >= batchBytes_) break;
      // Hand the whole records over before a read that may wait.
      Wait w = poll(false);
      if (w != Wait::Ready) break;
    } else if (poll(true) == Wait::Woken) {
      return false;
    }
    if (b.size == b.capacity) {
      // A record longer than the buffer: double it.
      try {
        auto bigger = std::make_unique_for_overwrite<char[]>(2 * b.capacity);
        std::memcpy(bigger.get(), b.data.get(), b.size);
        b.data = std::move(bigger);
        b.capacity *= 2;
      } catch (const std::bad_alloc&) {
        b.readError = ENOMEM;  // a record too long for the memory available
        b.sourceEnd = true;
        return true;
      }
    }
    size_t got = 0;
    int err = 0;
    char* const at = b.data.get() + b.size;
    switch (readSome(fd_, at, b.capacity - b.size, got, err)) {
      case ReadStatus::Data:
        if (const void* hit = ::memrchr(at, sep_, got)) {
          b.recordsEnd = static_cast<size_t>(static_cast<const char*>(hit) - b.data.get()) + 1;
        }
        b.size += got;
        continue;
      case ReadStatus::End:
        b.finalRecord = true;
        b.sourceEnd = true;
        return true;
      case ReadStatus::Failed:
        b.readError = err;
        b.sourceEnd = true;
        return true;
    }
  }
  try {
    keepTail(b);
  } catch (const std::bad_alloc&) {
    b.readError = ENOMEM;
    b.sourceEnd = true;
  }
  return true;
}

}  // namespace ov::tool
