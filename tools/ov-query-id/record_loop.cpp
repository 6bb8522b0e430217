#include "tools/ov-query-id/record_loop.h"

#include <algorithm>
#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "tools/ov-query-id/fd_io.h"
#include "tools/ov-query-id/input_source.h"
#include "tools/ov-query-id/loop_output.h"
#include "tools/ov-query-id/record_handler.h"
#include "tools/ov-query-id/record_reader.h"
#include "tools/ov-query-id/threaded_loop.h"

namespace ov::tool {
namespace {

void finishLines(RecordHandler& handler, LoopOutput& output) {
  handler.finish(output.buffer());
  output.lineDone();
}

// The records at hand are handled as a batch: their lines wait in the
// handler, which hashes their digests together, until the batch is full, a
// record fails (its error line must follow the lines before it) or the loop
// is about to read again.
void handleRecord(RecordHandler& handler, LoopOutput& output, uint64_t counter,
                  std::span<char> record) {
  switch (handler.add(record)) {
    case RecordHandler::Outcome::Line:
      if (handler.full()) finishLines(handler, output);
      break;
    case RecordHandler::Outcome::Failed:
      handler.finish(output.buffer());
      output.recordError(counter, handler.failure(), handler.detail());
      break;
    case RecordHandler::Outcome::Skipped:
      break;
  }
}

enum class SourceEnd { Done, Failed, Stopped };

// Reads one source to its end; its last record ends there, with or without
// a separator. Records are counted from 1 for each source.
SourceEnd readSource(RecordHandler& handler, LoopOutput& output, RecordReader& reader) {
  uint64_t counter = 0;
  for (;;) {
    std::span<char> record;
    if (reader.takeRecord(record)) {
      handleRecord(handler, output, ++counter, record);
      if (output.ended()) return SourceEnd::Stopped;
      continue;
    }
    // The records read so far are all finished and their lines go out
    // before the loop may wait for input: a co-process that writes a record
    // and waits for its line gets it.
    handler.finish(output.buffer());
    output.flush();
    if (output.ended()) return SourceEnd::Stopped;
    int err = 0;
    RecordReader::Fill fill = reader.fill(err);
    if (fill == RecordReader::Fill::Data) continue;
    ++counter;
    if (fill == RecordReader::Fill::Failed) {
      output.readError(counter, err);
      return SourceEnd::Failed;
    }
    handleRecord(handler, output, counter, reader.takeRest());
    finishLines(handler, output);
    return output.ended() ? SourceEnd::Stopped : SourceEnd::Done;
  }
}

int runLoop(std::span<InputSource> sources, int outFd, int errFd, const ToolSettings& settings) {
  RecordHandler handler(settings);
  LoopOutput output(outFd, errFd);
  // One reader (and its buffer) serves every source in turn. A source that
  // cannot be opened or read is reported and the next one is read, as cat
  // does; the exit status then is 1.
  RecordReader reader(-1, settings.recordSep);
  int status = 0;
  for (InputSource& source : sources) {
    output.startSource(source.name());
    // Opening may wait (a FIFO): lines already formatted go out first.
    output.flush();
    if (output.ended()) break;
    int err = 0;
    const int fd = source.open(err);
    if (fd < 0) {
      output.openError(err);
      status = 1;
      continue;
    }
    reader.reset(fd);
    const SourceEnd end = readSource(handler, output, reader);
    source.close();
    if (end == SourceEnd::Stopped) break;
    if (end == SourceEnd::Failed) status = 1;
  }
  return std::max(status, output.finish());
}

}  // namespace

int runRecordLoop(std::span<const std::string> files, int stdinFd, int outFd, int errFd,
                  const ToolSettings& settings) {
  if (settings.engine == nullptr) {
    writeAll(errFd, "no digest engine\n");
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);
  try {
    std::vector<InputSource> sources = inputSources(files, stdinFd);
    const unsigned workers = workerCount(settings.threads);
    if (workers > 1) return runThreadedLoop(sources, outFd, errFd, settings, workers);
    return runLoop(sources, outFd, errFd, settings);
  } catch (const std::exception& e) {
    // Only running out of memory outside a digest can get here.
    std::string message = "fatal error: ";
    message.append(e.what()).push_back('\n');
    writeAll(errFd, message);
    return 1;
  }
}

int runRecordLoop(int inFd, int outFd, int errFd, const ToolSettings& settings) {
  return runRecordLoop({}, inFd, outFd, errFd, settings);
}

}  // namespace ov::tool
