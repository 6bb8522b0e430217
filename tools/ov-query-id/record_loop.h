#pragma once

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

}  // namespace ov::tool
