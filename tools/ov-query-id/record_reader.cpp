#include "tools/ov-query-id/record_reader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "tools/ov-query-id/fd_io.h"

namespace ov::tool {

RecordReader::RecordReader(int fd, unsigned char sep, size_t blockSize)
    : fd_(fd),
      sep_(sep),
      blockSize_(blockSize),
      buffer_(std::make_unique_for_overwrite<char[]>(blockSize)),
      capacity_(blockSize) {}

bool RecordReader::takeRecord(std::span<char>& record) {
  const size_t from = begin_ + scanned_;
  const void* hit = from < end_ ? std::memchr(buffer_.get() + from, sep_, end_ - from) : nullptr;
  if (hit == nullptr) {
    scanned_ = end_ - begin_;
    return false;
  }
  const size_t stop = static_cast<size_t>(static_cast<const char*>(hit) - buffer_.get()) + 1;
  record = std::span<char>(buffer_.get() + begin_, stop - begin_);
  begin_ = stop;
  scanned_ = 0;
  return true;
}

// Ensures at least one block of free space after the pending bytes: moves
// them to the front, and doubles the buffer when a long record fills it.
void RecordReader::makeRoom() {
  if (capacity_ - end_ >= blockSize_) return;
  const size_t pending = end_ - begin_;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, pending);
    begin_ = 0;
    end_ = pending;
  }
  if (capacity_ > 4 * blockSize_ && end_ < blockSize_) {
    // A long record has gone: return to the usual size.
    auto smaller = std::make_unique_for_overwrite<char[]>(2 * blockSize_);
    std::memcpy(smaller.get(), buffer_.get(), end_);
    buffer_ = std::move(smaller);
    capacity_ = 2 * blockSize_;
  }
  if (capacity_ - end_ >= blockSize_) return;
  size_t grown = capacity_ * 2;
  while (grown - end_ < blockSize_) grown *= 2;
  auto bigger = std::make_unique_for_overwrite<char[]>(grown);
  std::memcpy(bigger.get(), buffer_.get(), end_);
  buffer_ = std::move(bigger);
  capacity_ = grown;
}

RecordReader::Fill RecordReader::fill(int& err) {
  try {
    makeRoom();
  } catch (const std::bad_alloc&) {
    err = ENOMEM;  // a record too long for the memory available
    return Fill::Failed;
  }
  size_t got = 0;
  switch (readSome(fd_, buffer_.get() + end_, capacity_ - end_, got, err)) {
    case ReadStatus::Data:
      end_ += got;
      return Fill::Data;
    case ReadStatus::End:
      return Fill::End;
    case ReadStatus::Failed:
      break;
  }
  return Fill::Failed;
}

std::span<char> RecordReader::takeRest() {
  std::span<char> rest(buffer_.get() + begin_, end_ - begin_);
  begin_ = end_;
  scanned_ = 0;
  return rest;
}

void RecordReader::reset(int fd) {
  fd_ = fd;
  begin_ = 0;
  scanned_ = 0;
  end_ = 0;
}

}  // namespace ov::tool
