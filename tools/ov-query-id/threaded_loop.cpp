#include "tools/ov-query-id/threaded_loop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/ov-query-id/batch_reader.h"
#include "tools/ov-query-id/fd_io.h"
#include "tools/ov-query-id/input_source.h"
#include "tools/ov-query-id/loop_output.h"
#include "tools/ov-query-id/record_handler.h"

namespace ov::tool {
namespace {

// Digests the records of one batch into its output and error list.
void digestBatch(RecordHandler& handler, unsigned char sep, Batch& b) {
  b.out.clear();
  b.errors.clear();
  b.reads = 0;
  auto handle = [&](std::span<char> record) {
    ++b.reads;
    if (handler.handle(record, b.out) == RecordHandler::Outcome::Failed) {
      b.errors.push_back({b.out.size(), b.reads, handler.failure(), std::string(handler.detail())});
    }
  };
  char* p = b.data.get();
  char* const end = p + b.recordsEnd;
  while (p < end) {
    char* stop = static_cast<char*>(std::memchr(p, sep, static_cast<size_t>(end - p))) + 1;
    handle(std::span<char>(p, stop));
    p = stop;
  }
  if (b.finalRecord) handle(std::span<char>(end, b.data.get() + b.size));
}

// The run's shared state. Batches live in a ring of slots: the reader fills
// them in sequence, any worker digests a filled one, and the writer writes
// them in sequence and frees them for the reader. One mutex guards the
// counters and states; a batch's bytes belong to whoever holds its slot.
class Pipeline {
 public:
  Pipeline(std::span<InputSource> sources, const ToolSettings& settings, unsigned workers,
           size_t batchBytes, int outFd, int errFd)
      : sources_(sources),
        settings_(settings),
        workers_(workers),
        batchBytes_(batchBytes),
        slots_(2 * static_cast<size_t>(workers) + 2),
        output_(outFd, errFd),
        errFd_(errFd) {}

  ~Pipeline() {
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
  }

  int run();

 private:
  enum class State { Free, Filled, Digesting, Done };
  struct Slot {
    Batch batch;
    State state = State::Free;
  };

  Slot& slot(uint64_t seq) { return slots_[seq % slots_.size()]; }

  bool waitForSlot(uint64_t seq);
  bool waitAllWritten(uint64_t seq);
  void handOver(uint64_t seq, bool last);
  void readBatches();
  void digestBatches(RecordHandler& handler);
  void writeBatches();
  bool writeBatch(Batch& b);
  int endStatus();
  void stop();
  void fail(const char* what);

  const std::span<InputSource> sources_;  // opened and closed by the reader alone
  const ToolSettings& settings_;
  const unsigned workers_;
  const size_t batchBytes_;
  std::vector<Slot> slots_;
  LoopOutput output_;  // the writer's alone
  // The writer's alone: the source of the batches being written, the reads
  // of that source written so far, and whether a source failed.
  size_t source_ = SIZE_MAX;
  uint64_t counter_ = 0;
  bool sourceFailed_ = false;
  int errFd_;
  int wake_[2] = {-1, -1};

  std::mutex mutex_;
  std::condition_variable slotFreed_, batchFilled_, batchDone_;
  uint64_t filled_ = 0;   // batches handed over by the reader
  uint64_t taken_ = 0;    // batches taken by workers
  uint64_t written_ = 0;  // batches written and freed
  bool readerDone_ = false;
  bool stopping_ = false;
  int status_ = 0;
  std::string fatal_;
};

// Ends the run: every thread stops at its next step, and a reader waiting
// for input is woken.
void Pipeline::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  slotFreed_.notify_all();
  batchFilled_.notify_all();
  batchDone_.notify_all();
  const char byte = 0;
  if (write(wake_[1], &byte, 1) < 0) {
    // The pipe is empty and ours: this cannot fail in a way that matters.
  }
}

void Pipeline::fail(const char* what) {
  {
    std::lock_guard lock(mutex_);
    if (fatal_.empty()) fatal_ = what;
  }
  stop();
}

// Waits until slot seq may be filled; false when the run is being ended.
bool Pipeline::waitForSlot(uint64_t seq) {
  std::unique_lock lock(mutex_);
  slotFreed_.wait(lock, [&] { return stopping_ || seq < written_ + slots_.size(); });
  return !stopping_;
}

// Waits until the batches before seq are written; false when the run is
// being ended.
bool Pipeline::waitAllWritten(uint64_t seq) {
  std::unique_lock lock(mutex_);
  slotFreed_.wait(lock, [&] { return stopping_ || written_ == seq; });
  return !stopping_;
}

void Pipeline::handOver(uint64_t seq, bool last) {
  {
    std::lock_guard lock(mutex_);
    slot(seq).state = State::Filled;
    filled_ = seq + 1;
    readerDone_ = last;
  }
  if (last) {
    batchFilled_.notify_all();  // idle workers may end
  } else {
    batchFilled_.notify_one();
  }
}

// Opening anything but a regular file (a FIFO, a device) may wait.
bool mayWaitToOpen(const InputSource& source) {
  struct stat st {};
  return ::stat(source.name().c_str(), &st) != 0 || !S_ISREG(st.st_mode);
}

// Reads the sources in order, each cut into batches; a source that cannot
// be opened gives one batch that says so.
void Pipeline::readBatches() {
  BatchReader reader(-1, settings_.recordSep, batchBytes_, wake_[0]);
  uint64_t seq = 0;
  for (size_t i = 0; i < sources_.size(); ++i) {
    InputSource& source = sources_[i];
    // As in the single-threaded loop, the lines of the sources before are
    // all written before an open that may wait.
    if (i > 0 && mayWaitToOpen(source) && !waitAllWritten(seq)) return;
    int err = 0;
    const int fd = source.open(err);
    if (fd >= 0) reader.reset(fd);
    for (bool end = false; !end; ++seq) {
      if (!waitForSlot(seq)) return;
      Batch& b = slot(seq).batch;
      if (fd < 0) {
        b.size = b.recordsEnd = 0;
        b.finalRecord = false;
        b.readError = 0;
        b.openError = err;
        b.sourceEnd = true;
      } else if (!reader.fill(b)) {
        return;
      }
      end = b.sourceEnd;
      b.source = i;
      b.last = end && i + 1 == sources_.size();
      handOver(seq, b.last);
    }
    source.close();
  }
}

void Pipeline::digestBatches(RecordHandler& handler) {
  for (;;) {
    uint64_t seq = 0;
    {
      std::unique_lock lock(mutex_);
      batchFilled_.wait(lock, [&] { return stopping_ || taken_ < filled_ || readerDone_; });
      if (stopping_ || taken_ == filled_) return;
      seq = taken_++;
      slot(seq).state = State::Digesting;
    }
    digestBatch(handler, settings_.recordSep, slot(seq).batch);
    {
      std::lock_guard lock(mutex_);
      slot(seq).state = State::Done;
    }
    batchDone_.notify_one();
  }
}

// The exit status once the output has ended or the last batch is written.
int Pipeline::endStatus() { return std::max(sourceFailed_ ? 1 : 0, output_.finish()); }

// Writes one batch: its lines, with the error lines in their places, then
// the error that ended its source, if any. True when the run ends here;
// status_ is then set.
bool Pipeline::writeBatch(Batch& b) {
  if (b.source != source_) {
    source_ = b.source;
    counter_ = 0;
    output_.startSource(sources_[b.source].name());
  }
  if (b.openError != 0) {
    output_.openError(b.openError);
    sourceFailed_ = true;
  }
  size_t from = 0;
  for (const BatchError& e : b.errors) {
    output_.buffer().append(b.out, from, e.outPos - from);
    from = e.outPos;
    output_.recordError(counter_ + e.read, e.what, e.detail);
    if (output_.ended()) break;
  }
  if (!output_.ended()) {
    if (from == 0 && output_.buffer().empty()) {
      output_.buffer().swap(b.out);  // the buffers circulate
    } else {
      output_.buffer().append(b.out, from);
    }
    output_.flush();
  }
  if (!output_.ended()) {
    counter_ += b.reads;
    if (b.readError != 0) {
      output_.readError(counter_ + 1, b.readError);
      sourceFailed_ = true;
    }
  }
  if (!b.last && !output_.ended()) return false;
  const int status = endStatus();
  std::lock_guard lock(mutex_);
  status_ = status;
  return true;
}

void Pipeline::writeBatches() {
  for (uint64_t seq = 0;; ++seq) {
    Slot& s = slot(seq);
    {
      std::unique_lock lock(mutex_);
      batchDone_.wait(lock, [&] { return stopping_ || (seq < filled_ && s.state == State::Done); });
      if (stopping_) return;
    }
    const bool end = writeBatch(s.batch);
    {
      std::lock_guard lock(mutex_);
      s.state = State::Free;
      written_ = seq + 1;
    }
    if (end) {
      stop();
      return;
    }
    slotFreed_.notify_one();
  }
}

int Pipeline::run() {
  std::vector<std::unique_ptr<RecordHandler>> handlers;
  for (unsigned i = 0; i < workers_; ++i) handlers.push_back(std::make_unique<RecordHandler>(settings_));
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    writeAll(errFd_, std::string("unable to start threads: ") + std::strerror(errno) + "\n");
    return 1;
  }

  // A thread that meets an unexpected failure (out of memory outside a
  // digest) ends the run.
  auto guarded = [this](auto&& body) {
    try {
      body();
    } catch (const std::exception& e) {
      fail(e.what());
    } catch (...) {
      fail("unknown failure");
    }
  };
  std::vector<std::thread> threads;
  try {
    threads.emplace_back([&] { guarded([&] { writeBatches(); }); });
    for (auto& h : handlers) {
      RecordHandler* handler = h.get();
      threads.emplace_back([&, handler] { guarded([&] { digestBatches(*handler); }); });
    }
  } catch (const std::exception& e) {
    fail(e.what());  // a thread could not be started
  }
  guarded([&] { readBatches(); });
  for (std::thread& t : threads) t.join();

  if (!fatal_.empty()) {
    writeAll(errFd_, "fatal error: " + fatal_ + "\n");
    return 1;
  }
  return status_;
}

}  // namespace

unsigned workerCount(uint64_t threads) {
  if (threads == 0) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    threads = online > 0 ? static_cast<uint64_t>(online) : 1;
  }
  return static_cast<unsigned>(std::min<uint64_t>(threads, kMaxWorkers));
}

int runThreadedLoop(std::span<InputSource> sources, int outFd, int errFd,
                    const ToolSettings& settings, unsigned workers, size_t batchBytes) {
  if (settings.engine == nullptr) {
    writeAll(errFd, "no digest engine\n");
    return 1;
  }
  Pipeline pipeline(sources, settings, std::max(workers, 1u), batchBytes, outFd, errFd);
  return pipeline.run();
}

int runThreadedLoop(int inFd, int outFd, int errFd, const ToolSettings& settings, unsigned workers,
                    size_t batchBytes) {
  std::vector<InputSource> sources = inputSources({}, inFd);
  return runThreadedLoop(sources, outFd, errFd, settings, workers, batchBytes);
}

}  // namespace ov::tool
