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
  // Input, filled by the reader.
  std::unique_ptr<char[]> data;
  size_t capacity = 0;
  size_t size = 0;
  size_t recordsEnd = 0;     // [0, recordsEnd): whole records, each ended by the separator
  bool finalRecord = false;  // [recordsEnd, size) is the source's last record, without separator
  bool sourceEnd = false;    // no batch of the same source follows this one
  int readError = 0;         // errno of the read that failed after these records, or 0

  // Set by the record loop: which source the records come from, whether the
  // source could not be opened (errno, no records then), and whether any
  // batch follows at all.
  size_t source = 0;
  int openError = 0;
  bool last = false;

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

}  // namespace ov::tool
