#include "tools/ov-query-id/batch_reader.h"

#include <poll.h>
#include <unistd.h>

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
  b.begin = b.size = b.recordsEnd = 0;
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

namespace {

// Bytes read past a range's end with the range itself, at most: enough for
// the end of its last record unless records are long, which saves a second
// read. Small ranges read past their end no more than their own size.
constexpr size_t kLookahead = 4096;

// Reads size bytes at offset at into buffer, or fewer when the file ends
// first; got says how many. False with err set when a read fails.
bool readAt(int fd, char* buffer, size_t size, uint64_t at, size_t& got, int& err) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, buffer + got, size - got, static_cast<off_t>(at + got));
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      err = errno;
      return false;
    }
  }
  return true;
}

// Gives b room for want bytes, keeping its first keep bytes. A buffer grown
// for a long record goes back to the usual size. False when memory runs out.
bool makeRoom(Batch& b, size_t want, size_t keep) {
  if (b.capacity >= want && b.capacity <= 4 * want) return true;
  try {
    auto fresh = std::make_unique_for_overwrite<char[]>(want);
    if (keep > 0) std::memcpy(fresh.get(), b.data.get(), keep);
    b.data = std::move(fresh);
    b.capacity = want;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The end of the whole records in b.data[begin, size): just after the last
// separator, or begin when there is none.
size_t wholeRecordsEnd(const Batch& b, unsigned char sep) {
  const char* data = b.data.get();
  const void* hit = ::memrchr(data + b.begin, sep, b.size - b.begin);
  return hit != nullptr ? static_cast<size_t>(static_cast<const char*>(hit) - data) + 1 : b.begin;
}

// Ends the batch at a failed read: the whole records before it stay.
void stopAt(Batch& b, unsigned char sep, int err) {
  b.recordsEnd = wholeRecordsEnd(b, sep);
  b.size = b.recordsEnd;
  b.readError = err;
  b.sourceEnd = true;
}

}  // namespace

void fillRange(const FileRange& r, unsigned char sep, Batch& b) {
  b.begin = b.size = b.recordsEnd = 0;
  b.finalRecord = b.sourceEnd = false;
  b.readError = b.openError = 0;
  // The byte before the range says whether a record starts at its first.
  const uint64_t start = r.from == r.origin ? r.from : r.from - 1;
  const size_t inRange = static_cast<size_t>(r.to - start);
  size_t want = inRange + std::min(kLookahead, inRange);
  if (!makeRoom(b, want, 0)) return stopAt(b, sep, ENOMEM);
  int err = 0;
  if (!readAt(r.fd, b.data.get(), want, start, b.size, err)) {
    b.size = 0;  // which records were ours is not known
    return stopAt(b, sep, err);
  }
  bool fileEnded = b.size < want;
  const char* data = b.data.get();
  if (r.from != r.origin) {
    const void* hit = std::memchr(data, sep, std::min(b.size, inRange));
    const size_t first = hit != nullptr ? static_cast<size_t>(static_cast<const char*>(hit) - data) + 1 : inRange;
    if (first >= inRange || first >= b.size) {
      // No record starts in the range (nor at the end of the file).
      b.size = 0;
      return;
    }
    b.begin = first;
  } else if (inRange == 0) {
    b.size = 0;
    return;
  }
  // The last record that starts in the range ends at the first separator
  // from the range's last byte on.
  size_t scanFrom = inRange - 1;
  for (;;) {
    data = b.data.get();
    if (scanFrom < b.size) {
      if (const void* hit = std::memchr(data + scanFrom, sep, b.size - scanFrom)) {
        b.recordsEnd = b.size = static_cast<size_t>(static_cast<const char*>(hit) - data) + 1;
        return;
      }
      scanFrom = b.size;
    }
    if (fileEnded) {
      b.recordsEnd = wholeRecordsEnd(b, sep);
      b.finalRecord = true;
      b.sourceEnd = true;
      return;
    }
    // A record longer than the look-ahead: read on, doubling the buffer.
    if (want > SIZE_MAX / 2 || !makeRoom(b, 2 * want, b.size)) return stopAt(b, sep, ENOMEM);
    want *= 2;
    size_t got = 0;
    const size_t ask = want - b.size;
    if (!readAt(r.fd, b.data.get() + b.size, ask, start + b.size, got, err)) return stopAt(b, sep, err);
    b.size += got;
    fileEnded = got < ask;
  }
}

}  // namespace ov::tool
