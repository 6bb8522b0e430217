#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/ov-query-id/input_source.h"
#include "tools/ov-query-id/tool_settings.h"

namespace ov::tool {

// Input bytes per batch of the threaded loop.
inline constexpr size_t kBatchBytes = 128 * 1024;

// Most digest workers a run starts, whatever the threads option asks.
inline constexpr unsigned kMaxWorkers = 256;

// The number of digest workers for the threads option: 0 gives one per
// online CPU; at most kMaxWorkers.
unsigned workerCount(uint64_t threads);

// The record loop on several threads, with no reader or writer thread:
// each of `workers` threads (the calling one among them) takes the next
// batch of input, digests it with its own digest workspace and output
// buffer, hashing the batch's digests several at a time, and marks it done; whichever worker finds the oldest
// unwritten batch done writes the lines and error lines of the done batches
// from there on, in input order. A regular file is cut into byte ranges
// that the workers read at the same time, each range holding the records
// that start in it; any other source is read by one worker at a time,
// straight into the batch it digests, and a batch is handed on before a
// read that may wait. Standard output, standard error and the exit status
// are those of the single-threaded loop. At most two batches per worker
// (and two more) are in flight, so memory stays bounded; a record longer
// than a batch is collected whole. Every thread has ended when it returns.
// The sources are read in order, as the single-threaded loop reads them:
// records counted per source, an unopenable or unreadable source reported
// in its place, and the others still read.
int runThreadedLoop(std::span<InputSource> sources, int outFd, int errFd,
                    const ToolSettings& settings, unsigned workers, size_t batchBytes = kBatchBytes);

// The same over inFd alone, read as standard input.
int runThreadedLoop(int inFd, int outFd, int errFd, const ToolSettings& settings, unsigned workers,
                    size_t batchBytes = kBatchBytes);

}  // namespace ov::tool
