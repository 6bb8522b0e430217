#pragma once

#include <span>
#include <string>

#include "tools/ov-query-id/tool_settings.h"

namespace ov::tool {

// Reads records from inFd until end of input, writes one line per handled
// record to outFd and per-record errors to errFd. Returns the exit status:
// 0 at end of input or when the reader of outFd has gone away, 1 after a
// read error or any other write error (reported on errFd). SIGPIPE is
// ignored from here on so that a vanished reader is seen as a write error.
// With settings.threads other than 1 the records are digested on several
// threads (see threaded_loop.h), with the same output.
int runRecordLoop(int inFd, int outFd, int errFd, const ToolSettings& settings);

// The same over the files in order, read as one stream of records: each
// file ends its last record, "-" stands for stdinFd, and no files means
// stdinFd alone. Error lines name the file and count its records from 1
// ("FILE:N: ..."; "<stdin>:N: ..." for standard input). A file that cannot
// be opened gives "FILE: unable to open: ..."; a read error ends that file
// only. Either makes the exit status 1 once the other files are read.
int runRecordLoop(std::span<const std::string> files, int stdinFd, int outFd, int errFd,
                  const ToolSettings& settings);

}  // namespace ov::tool
