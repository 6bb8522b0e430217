#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ov::tool {

// A record that failed, kept with its batch until the batch is written.
struct BatchError {
  size_t outPos = 0;      // the error line goes between out[0, outPos) and the rest
  uint64_t read = 0;      // 1-based number of the read within the batch
  const char* what = "";  // what failed
  std::string detail;     // the error's message
};

// A run of whole records of the input and, once digested, their output.
struct Batch {
  // Input, filled by the worker that digests it.
  std::unique_ptr<char[]> data;
  size_t capacity = 0;
  size_t begin = 0;          // where the first record starts (bytes before it were read to find it)
  size_t size = 0;
  size_t recordsEnd = 0;     // [begin, recordsEnd): whole records, each ended by the separator
  bool finalRecord = false;  // [recordsEnd, size) is the source's last record, without separator
  bool sourceEnd = false;    // no batch of the same source follows this one
  int readError = 0;         // errno of the read that failed after these records, or 0

  // Set by the record loop: which source the records come from, and whether
  // the source could not be opened (errno, no records then).
  size_t source = 0;
  int openError = 0;

  // Output, filled by the worker that digests the batch.
  std::string out;
  uint64_t reads = 0;  // records counted in this batch, empty ones included
  std::vector<BatchError> errors;
};

// Cuts a byte source into batches of whole records. Reading goes on until a
// batch holds at least one whole record and either has reached its size or
// the source has nothing more to give without waiting, so that a batch is
// handed over before the reader may block. A record longer than a batch is
// collected whole. The bytes of a record cut by the end of a batch start
// the next batch.
//
// A stream is read by one thread at a time, in order; the batches of a
// regular file need no such turn (see fillRange).
class BatchReader {
 public:
  // fd: the byte source. wakeFd: readable when the run is being ended
  // (-1: none); waiting for input then gives up.
  BatchReader(int fd, unsigned char sep, size_t batchBytes, int wakeFd = -1);

  // Fills b with the next batch. False when woken through wakeFd while
  // waiting for input; b then holds nothing to digest.
  bool fill(Batch& b);

  // Goes on with another byte source; the bytes of a record cut short by
  // the end of the previous one are dropped.
  void reset(int fd);

 private:
  enum class Wait { Ready, Idle, Woken };
  Wait poll(bool block) const;
  void prepare(Batch& b);
  void keepTail(const Batch& b);

  int fd_;
  unsigned char sep_;
  size_t batchBytes_;
  int wakeFd_;
  std::string carry_;  // the cut record that starts the next batch
};

// A byte range of a regular file: its batch holds the records that start
// in [from, to). A record starts at origin (where reading the file began)
// and after each separator, so a range needs no bytes of the range before
// it but the one at from - 1, and the records of consecutive ranges follow
// each other without gap or overlap, however the cuts fall.
struct FileRange {
  int fd = -1;
  uint64_t origin = 0;
  uint64_t from = 0;
  uint64_t to = 0;
};

// Fills b with the records of r, read with pread straight into b. The last
// of them is read on past r.to up to its separator; when the file ends
// first, it is the final record and the batch ends the source. A failed
// read or a record too long for memory keeps the whole records before it
// and sets readError (the source then ends). r.from <= r.to.
void fillRange(const FileRange& r, unsigned char sep, Batch& b);

}  // namespace ov::tool
