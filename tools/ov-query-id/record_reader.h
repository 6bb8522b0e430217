#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace ov::tool {

// Splits an input descriptor into records ended by a separator byte. Input
// is read in large blocks; a record of any length is collected whole.
class RecordReader {
 public:
  enum class Fill { Data, End, Failed };

  RecordReader(int fd, unsigned char sep, size_t blockSize = 256 * 1024);

  // Takes the next complete record (with its separator) from the bytes read
  // so far; false when more input is needed first. The span stays valid
  // until the next call of fill.
  bool takeRecord(std::span<char>& record);

  // Reads one more block. On Failed, err holds the errno value (ENOMEM
  // when the pending record cannot grow any further).
  Fill fill(int& err);

  // After fill returned End: the bytes left over, the last record (possibly
  // empty, without a separator).
  std::span<char> takeRest();

  // Goes on with another descriptor; bytes not taken yet are dropped. The
  // buffer is kept.
  void reset(int fd);

 private:
  void makeRoom();

  int fd_;
  unsigned char sep_;
  size_t blockSize_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t begin_ = 0;    // start of the pending record
  size_t scanned_ = 0;  // bytes from begin_ known to hold no separator
  size_t end_ = 0;      // end of the bytes read
};

}  // namespace ov::tool
