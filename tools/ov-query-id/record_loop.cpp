#include "tools/ov-query-id/record_loop.h"

#include <csignal>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tools/ov-query-id/digestors.h"
#include "tools/ov-query-id/fd_io.h"
#include "tools/ov-query-id/input_source.h"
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
  std::string_view source = "<stdin>";  // name of the source being read
};

// Writes "SOURCE:N: what: detail\n" to standard error. Buffered output goes
// first so that both streams keep their order when they share a file.
void reportRecordError(LoopState& s, uint64_t counter, const char* what,
                       std::string_view detail) {
  s.out.flush();
  s.message.assign(s.source).append(":").append(std::to_string(counter)).append(": ").append(what);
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

void readError(LoopState& s, uint64_t counter, int err) {
  s.out.flush();
  s.message.assign(s.source).append(":").append(std::to_string(counter));
  s.message.append(": error reading input: ").append(std::strerror(err)).push_back('\n');
  writeAll(s.errFd, s.message);
}

void openError(LoopState& s, int err) {
  s.out.flush();
  s.message.assign(s.source).append(": unable to open: ").append(std::strerror(err)).push_back('\n');
  writeAll(s.errFd, s.message);
}

enum class SourceEnd { Done, Failed, ReaderGone };

// Reads one source to its end; its last record ends there, with or without
// a separator. Records are counted from 1 for each source.
SourceEnd readSource(LoopState& s, RecordReader& reader) {
  uint64_t counter = 0;
  for (;;) {
    std::span<char> record;
    if (reader.takeRecord(record)) {
      handleRecord(s, ++counter, record);
      if (s.out.closed()) return SourceEnd::ReaderGone;
      continue;
    }
    // Lines already formatted go out before the loop may wait for input.
    s.out.flush();
    if (s.out.closed()) return SourceEnd::ReaderGone;
    int err = 0;
    RecordReader::Fill fill = reader.fill(err);
    if (fill == RecordReader::Fill::Data) continue;
    ++counter;
    if (fill == RecordReader::Fill::Failed) {
      readError(s, counter, err);
      return SourceEnd::Failed;
    }
    handleRecord(s, counter, reader.takeRest());
    return s.out.closed() ? SourceEnd::ReaderGone : SourceEnd::Done;
  }
}

int runLoop(std::span<InputSource> sources, int outFd, int errFd, const ToolSettings& settings) {
  LoopState s{settings, findDigestor(settings.mode), OutputBuffer(outFd), errFd, {}, {}, {}, {}};
  if (s.digest == nullptr) {
    writeAll(errFd, "no digestor for mode \"" + settings.mode + "\"\n");
    return 1;
  }
  if (!s.hasher.ok()) {
    writeAll(errFd, "unable to set up MD5\n");
    return 1;
  }

  // One reader (and its buffer) serves every source in turn. A source that
  // cannot be opened or read is reported and the next one is read, as cat
  // does; the exit status then is 1.
  RecordReader reader(-1, settings.recordSep);
  int status = 0;
  for (InputSource& source : sources) {
    s.source = source.name();
    // Opening may wait (a FIFO): lines already formatted go out first.
    s.out.flush();
    if (s.out.closed()) return status;
    int err = 0;
    const int fd = source.open(err);
    if (fd < 0) {
      openError(s, err);
      status = 1;
      continue;
    }
    reader.reset(fd);
    const SourceEnd end = readSource(s, reader);
    source.close();
    if (end == SourceEnd::ReaderGone) return status;
    if (end == SourceEnd::Failed) status = 1;
  }
  s.out.flush();
  return status;
}

}  // namespace

int runRecordLoop(std::span<const std::string> files, int stdinFd, int outFd, int errFd,
                  const ToolSettings& settings) {
  std::signal(SIGPIPE, SIG_IGN);
  try {
    std::vector<InputSource> sources = inputSources(files, stdinFd);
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
