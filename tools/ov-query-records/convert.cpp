#include "tools/ov-query-records/convert.h"

#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/ov-query-id/fd_io.h"
#include "tools/ov-query-id/input_source.h"
#include "tools/ov-query-id/output.h"
#include "tools/ov-query-records/record_writer.h"

namespace ov::records {

namespace {

constexpr size_t kReadBlock = 256 * 1024;
constexpr size_t kWriteBlock = 256 * 1024;

// Whether fd has something to read (or its end) within timeoutMs; -1
// waits for as long as it takes.
bool readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return true;  // let the read report it
  }
}

// Input that can pause: anything but a regular file, whose end is its end.
bool canPause(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
}

class Converter {
 public:
  Converter(int outFd, int errFd, const RecordsSettings& settings)
      : out_(outFd, kWriteBlock), errFd_(errFd), settings_(settings), block_(new char[kReadBlock]) {}

  // Converts one source; false when the output has stopped.
  bool convert(tool::InputSource& source) {
    int err = 0;
    const int fd = source.open(err);
    if (fd < 0) {
      problem(source.name() + ": unable to open: " + std::strerror(err));
      return true;
    }
    std::string error;
    std::unique_ptr<logs::Reader> reader = logs::makeReader(settings_.format, settings_.reader, error);
    if (!reader) {  // settings were checked at start-up
      problem(source.name() + ": " + error);
      return true;
    }
    const bool live = canPause(fd);
    const int waitMs = static_cast<int>(settings_.flushAfter.count());
    for (;;) {
      if (live && !readable(fd, 0)) {
        // Nothing more at once: what is complete goes out now, and after
        // a quiet spell so does what looks complete.
        out_.flush();
        if (!readable(fd, waitMs)) {
          reader->pause();
          if (!drain(*reader, source)) return false;
          out_.flush();
        }
      }
      if (out_.stopped()) return false;
      size_t got = 0;
      const tool::ReadStatus status = tool::readSome(fd, block_.get(), kReadBlock, got, err);
      if (status == tool::ReadStatus::End) break;
      if (status == tool::ReadStatus::Failed) {
        problem(source.name() + ": error reading input: " + std::strerror(err));
        break;
      }
      reader->feed(std::string_view(block_.get(), got));
      if (!drain(*reader, source)) return false;
    }
    reader->finish();
    const bool more = drain(*reader, source);
    source.close();
    return more;
  }

  int finish() {
    const int status = tool::finishOutput(out_, errFd_);
    return failed_ ? 1 : status;
  }

 private:
  bool drain(logs::Reader& reader, const tool::InputSource& source) {
    while (reader.next(record_)) {
      appendRecord(out_.buffer(), record_);
      out_.lineDone();
    }
    logs::Problem p;
    while (reader.nextProblem(p)) problem(source.name() + ":" + std::to_string(p.line) + ": " + p.message);
    return !out_.stopped();
  }

  void problem(const std::string& line) {
    failed_ = true;
    tool::writeAll(errFd_, line + "\n");
  }

  tool::OutputBuffer out_;
  int errFd_;
  const RecordsSettings& settings_;
  std::unique_ptr<char[]> block_;
  logs::Record record_;
  bool failed_ = false;
};

}  // namespace

int runConverter(std::span<const std::string> files, int stdinFd, int outFd, int errFd,
                 const RecordsSettings& settings) {
  Converter converter(outFd, errFd, settings);
  for (tool::InputSource& source : tool::inputSources(files, stdinFd)) {
    if (!converter.convert(source)) break;
  }
  return converter.finish();
}

}  // namespace ov::records
