#pragma once

// The converter's loop: each source read through a reader of the format,
// its records written to outFd, its problems to errFd as "SOURCE:LINE:
// message", SOURCE being the file name as given or "<stdin>".
//
// Output is buffered, and flushed whenever the input has nothing more to
// read at once: a live log (a pipe from tail -f) has each record written as
// soon as its entry is complete. When such an input stays quiet for
// flushAfter, the reader is told it paused, and entries that look complete
// as they stand are written too.

#include <span>
#include <string>

#include "tools/ov-query-records/options.h"

namespace ov::records {

// Returns the exit status: 0 when everything was converted (also when the
// reader of outFd went away), 1 when anything was skipped, a file could
// not be opened or read, or writing the output failed otherwise.
int runConverter(std::span<const std::string> files, int stdinFd, int outFd, int errFd,
                 const RecordsSettings& settings);

}  // namespace ov::records
