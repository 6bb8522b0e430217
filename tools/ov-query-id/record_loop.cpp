#include "tools/ov-query-id/record_loop.h"

#include <csignal>
#include <exception>
#include <string>

#include "tools/ov-query-id/fd_io.h"
#include "tools/ov-query-id/loop_output.h"
#include "tools/ov-query-id/record_handler.h"
#include "tools/ov-query-id/record_reader.h"
#include "tools/ov-query-id/threaded_loop.h"

namespace ov::tool {
namespace {

void handleRecord(RecordHandler& handler, LoopOutput& output, uint64_t counter,
                  std::span<char> record) {
  switch (handler.handle(record, output.buffer())) {
    case RecordHandler::Outcome::Line:
      output.lineDone();
      break;
    case RecordHandler::Outcome::Failed:
      output.recordError(counter, handler.failure(), handler.detail());
      break;
    case RecordHandler::Outcome::Skipped:
      break;
  }
}

int runLoop(int inFd, int outFd, int errFd, const ToolSettings& settings) {
  RecordHandler handler(settings);
  if (std::string err = handler.setupError(); !err.empty()) {
    writeAll(errFd, err + "\n");
    return 1;
  }
  LoopOutput output(outFd, errFd);
  RecordReader reader(inFd, settings.recordSep);
  uint64_t counter = 0;
  for (;;) {
    std::span<char> record;
    if (reader.takeRecord(record)) {
      handleRecord(handler, output, ++counter, record);
      if (output.ended()) return output.finish();
      continue;
    }
    // Lines already formatted go out before the loop may wait for input.
    output.flush();
    if (output.ended()) return output.finish();
    int err = 0;
    RecordReader::Fill fill = reader.fill(err);
    if (fill == RecordReader::Fill::Data) continue;
    ++counter;
    if (fill == RecordReader::Fill::Failed) return output.readError(counter, err);
    handleRecord(handler, output, counter, reader.takeRest());
    break;
  }
  return output.finish();
}

}  // namespace

int runRecordLoop(int inFd, int outFd, int errFd, const ToolSettings& settings) {
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const unsigned workers = workerCount(settings.threads);
    if (workers > 1) return runThreadedLoop(inFd, outFd, errFd, settings, workers);
    return runLoop(inFd, outFd, errFd, settings);
  } catch (const std::exception& e) {
    // Only running out of memory outside a digest can get here.
    std::string message = "fatal error: ";
    message.append(e.what()).push_back('\n');
    writeAll(errFd, message);
    return 1;
  }
}

}  // namespace ov::tool
