#include "tools/ov-query-id/record_loop.h"

#include <csignal>
#include <cstring>
#include <exception>
#include <string>

#include "tools/ov-query-id/digestors.h"
#include "tools/ov-query-id/fd_io.h"
#include "tools/ov-query-id/output.h"
#include "tools/ov-query-id/query_id.h"
#include "tools/ov-query-id/record_reader.h"
#include "tools/ov-query-id/split_record.h"

namespace ov::tool {
namespace {

// Everything one run of the loop works with; reused from record to record.
struct LoopState {
  const ToolSettings& settings;
  digestor digest;
  OutputBuffer out;
  int errFd;
  QueryIdHasher hasher;
  DigestOutput result;
  std::string error;
  std::string message;
};

// Writes "<stdin>:N: what: detail\n" to standard error. Buffered output goes
// first so that both streams keep their order when they share a file.
void reportRecordError(LoopState& s, uint64_t counter, const char* what,
                       std::string_view detail) {
  s.out.flush();
  s.message.assign("<stdin>:").append(std::to_string(counter)).append(": ").append(what);
  s.message.append(": ").append(detail).push_back('\n');
  writeAll(s.errFd, s.message);  // nothing more can be done if this fails
}

void handleRecord(LoopState& s, uint64_t counter, std::span<char> record) {
  if (!record.empty() && static_cast<unsigned char>(record.back()) == s.settings.recordSep) {
    record = record.first(record.size() - 1);
  }
  if (record.empty()) return;

  SplitResult split = splitRecord(record, s.settings.extraFields, s.settings.fieldSep);
  if (split.error) {
    reportRecordError(s, counter, "unable to split fields", split.error->message());
    return;
  }
  uint64_t id = 0;
  bool ok = applyDigest(s.digest, split.parts.query, s.settings.digestFlags, s.result, s.error);
  if (ok) {
    try {
      id = s.hasher(s.result.digest);
    } catch (const std::exception& e) {
      s.error.assign("panic detected: ").append(e.what());
      ok = false;
    }
  }
  if (!ok) {
    reportRecordError(s, counter, "failed to digest query", s.error);
    return;
  }
  appendOutputLine(s.out.buffer(), s.settings,
                   {split.parts.passThrough, id, s.result.verb, s.result.digest, &s.result.tags});
  s.out.lineDone();
}

int readError(LoopState& s, uint64_t counter, int err) {
  s.out.flush();
  s.message.assign("<stdin>:").append(std::to_string(counter)).append(": error reading input: ");
  s.message.append(std::strerror(err)).push_back('\n');
  writeAll(s.errFd, s.message);
  return 1;
}

int runLoop(int inFd, int outFd, int errFd, const ToolSettings& settings) {
  LoopState s{settings, findDigestor(settings.mode), OutputBuffer(outFd), errFd, {}, {}, {}, {}};
  if (s.digest == nullptr) {
    writeAll(errFd, "no digestor for mode \"" + settings.mode + "\"\n");
    return 1;
  }
  if (!s.hasher.ok()) {
    writeAll(errFd, "unable to set up MD5\n");
    return 1;
  }

  RecordReader reader(inFd, settings.recordSep);
  uint64_t counter = 0;
  for (;;) {
    std::span<char> record;
    if (reader.takeRecord(record)) {
      handleRecord(s, ++counter, record);
      if (s.out.stopped()) return finishOutput(s.out, errFd);
      continue;
    }
    // Lines already formatted go out before the loop may wait for input.
    s.out.flush();
    if (s.out.stopped()) return finishOutput(s.out, errFd);
    int err = 0;
    RecordReader::Fill fill = reader.fill(err);
    if (fill == RecordReader::Fill::Data) continue;
    ++counter;
    if (fill == RecordReader::Fill::Failed) return readError(s, counter, err);
    handleRecord(s, counter, reader.takeRest());
    break;
  }
  return finishOutput(s.out, errFd);
}

}  // namespace

int runRecordLoop(int inFd, int outFd, int errFd, const ToolSettings& settings) {
  std::signal(SIGPIPE, SIG_IGN);
  try {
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
