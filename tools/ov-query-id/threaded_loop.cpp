#include "tools/ov-query-id/threaded_loop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// Digests the records of one batch into its output and error list, their
// digests hashed together a handler's batch at a time.
void digestBatch(RecordHandler& handler, unsigned char sep, Batch& b) {
  b.out.clear();
  b.errors.clear();
  b.reads = 0;
  auto handle = [&](std::span<char> record) {
    ++b.reads;
    switch (handler.add(record)) {
      case RecordHandler::Outcome::Line:
        if (handler.full()) handler.finish(b.out);
        break;
      case RecordHandler::Outcome::Failed:
        // The error line goes after the lines of the records before it.
        handler.finish(b.out);
        b.errors.push_back({b.out.size(), b.reads, handler.failure(), std::string(handler.detail())});
        break;
      case RecordHandler::Outcome::Skipped:
        break;
    }
  };
  char* p = b.data.get() + b.begin;
  char* const end = b.data.get() + b.recordsEnd;
  while (p < end) {
    char* stop = static_cast<char*>(std::memchr(p, sep, static_cast<size_t>(end - p))) + 1;
    handle(std::span<char>(p, stop));
    p = stop;
  }
  if (b.finalRecord) handle(std::span<char>(end, b.data.get() + b.size));
  handler.finish(b.out);
}

// Opening anything but a regular file (a FIFO, a device) may wait.
bool mayWaitToOpen(const InputSource& source) {
  struct stat st {};
  return ::stat(source.name().c_str(), &st) != 0 || !S_ISREG(st.st_mode);
}

// Whether fd is a regular file whose records the workers may read in byte
// ranges: one that has bytes left from its current offset. Files that
// report no size (those of /proc) are read as streams.
bool readableInRanges(int fd, uint64_t& origin, uint64_t& end) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || at >= st.st_size) return false;
  origin = static_cast<uint64_t>(at);
  end = static_cast<uint64_t>(st.st_size);
  return true;
}

// Whether the file of r has grown past r.to since it was opened (a log
// still being written); r.to then is its new end, so that it is read to
// the end it has now, as a reader would.
bool grewSince(FileRange& r) {
  struct stat st {};
  if (::fstat(r.fd, &st) != 0 || st.st_size <= 0 || static_cast<uint64_t>(st.st_size) <= r.to) return false;
  r.to = static_cast<uint64_t>(st.st_size);
  return true;
}

// A batch and whether it has been digested. Its worker owns it from the
// claim until it is marked done; then the writer does, until it is written
// and the slot freed. On its own cache lines, so that workers filling and
// digesting neighbouring slots do not contend.
struct alignas(64) Slot {
  Batch batch;
  std::atomic<bool> done{false};
};

// The run's shared state. There is no reader or writer thread: every
// worker takes the next batch of input, digests it and marks it done, and
// whichever worker finds the oldest unwritten batch done writes it and
// every done batch after it, in input order, one worker at a time. A worker
// that finishes a batch out of order does not wait: it leaves the batch to
// be written and takes the next. A regular file is cut into byte ranges
// that the workers read themselves with pread, at the same time; a stream
// (a pipe, a terminal, a device) is read by one worker at a time, straight
// into the batch it will digest. Batches live in a ring of twice as many
// slots as workers (and two more), which bounds memory: a claim waits for a
// free slot. Nothing spins: measured, a hand-off that has to wait at all
// waits for a batch to be digested or read, far longer than a spin.
class Pipeline {
 public:
  Pipeline(std::span<InputSource> sources, const ToolSettings& settings, unsigned workers,
           size_t batchBytes, int outFd, int errFd)
      : sources_(sources),
        settings_(settings),
        workers_(workers),
        batchBytes_(std::max<size_t>(batchBytes, 1)),
        slots_(2 * static_cast<size_t>(workers) + 2),
        users_(sources.size()),
        output_(outFd, errFd),
        errFd_(errFd),
        stream_(-1, settings.recordSep, batchBytes_) {}

  ~Pipeline() {
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
  }

  int run();

 private:
  // What a worker took: the slot of its batch, and the file range to read
  // into it (fd -1: the batch was filled under the input lock).
  struct Claim {
    Slot* slot = nullptr;
    FileRange range;
  };

  Slot& slot(uint64_t seq) { return slots_[seq % slots_.size()]; }

  void work();
  bool claim(Claim& c);
  bool openNext(Batch*& b);
  void release(size_t source);
  bool waitWritten(uint64_t seq);
  bool waitForSlot();
  bool drain();
  bool writeBatch(Batch& b);
  int endStatus();
  void stop();
  void fail(const char* what);
  bool stopping() const { return stopping_.load(std::memory_order_acquire); }

  const std::span<InputSource> sources_;
  const ToolSettings& settings_;
  const unsigned workers_;
  const size_t batchBytes_;
  std::vector<Slot> slots_;
  // Per source: the claims of its ranges not read yet, plus one while
  // ranges are still being handed out; whoever ends the count closes it.
  std::vector<std::atomic<unsigned>> users_;

  // The writer's, i.e. the holder of writing_: the output, the source of
  // the batches being written, the reads of that source written so far,
  // whether that source has ended, and whether a source failed.
  LoopOutput output_;
  size_t source_ = SIZE_MAX;
  uint64_t counter_ = 0;
  bool sourceDone_ = false;
  bool sourceFailed_ = false;
  int errFd_;
  int wake_[2] = {-1, -1};

  // The input cursor, guarded by inputMutex_: the source being read, how,
  // and the number of the next batch.
  std::mutex inputMutex_;
  size_t next_ = 0;
  bool opened_ = false;
  bool ranges_ = false;
  FileRange cut_;       // ranges: the next one starts at cut_.from; cut_.to is the file's end
  BatchReader stream_;  // streams
  uint64_t seq_ = 0;

  // Writing: who writes, and the batches written so far. A claim waits on
  // freed_ for its slot, the open of a FIFO for the batches before it.
  alignas(64) std::atomic<bool> writing_{false};
  std::atomic<uint64_t> written_{0};
  std::mutex freedMutex_;
  std::condition_variable freed_;
  unsigned freedWaiters_ = 0;  // guarded by freedMutex_

  alignas(64) std::atomic<bool> stopping_{false};
  std::mutex endMutex_;
  bool outputEnded_ = false;  // guarded by endMutex_, as status_ and fatal_
  int status_ = 0;
  std::string fatal_;
};

// Ends the run: every worker stops at its next step, and one waiting for
// input is woken.
void Pipeline::stop() {
  if (stopping_.exchange(true, std::memory_order_acq_rel)) return;
  {
    std::lock_guard lock(freedMutex_);
    freed_.notify_all();
  }
  const char byte = 0;
  if (write(wake_[1], &byte, 1) < 0) {
    // The pipe is empty and ours: this cannot fail in a way that matters.
  }
}

void Pipeline::fail(const char* what) {
  {
    std::lock_guard lock(endMutex_);
    if (fatal_.empty()) fatal_ = what;
  }
  stop();
}

// Waits until the first seq batches are written; false when the run is
// being ended.
bool Pipeline::waitWritten(uint64_t seq) {
  auto ready = [&] { return written_.load(std::memory_order_acquire) >= seq || stopping(); };
  if (!ready()) {
    std::unique_lock lock(freedMutex_);
    ++freedWaiters_;
    freed_.wait(lock, ready);
    --freedWaiters_;
  }
  return !stopping();
}

// Waits until the slot of batch seq_ is free, its batch of a lap before
// written.
bool Pipeline::waitForSlot() {
  return waitWritten(seq_ + 1 - std::min<uint64_t>(seq_ + 1, slots_.size()));
}

// Drops one use of a source read in ranges; the last one closes it, and
// leaves standard input where a reader would have left it, at its end.
void Pipeline::release(size_t source) {
  if (users_[source].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  InputSource& s = sources_[source];
  int err = 0;
  const int fd = s.open(err);  // already open: gives its descriptor
  if (fd >= 0) ::lseek(fd, 0, SEEK_END);
  s.close();
}

// Opens the next source for the cursor. A source that cannot be opened
// gives a batch that says so (b set to it). False when the run is ended.
bool Pipeline::openNext(Batch*& b) {
  b = nullptr;
  InputSource& source = sources_[next_];
  // As in the single-threaded loop, the lines of the sources before are
  // all written before an open that may wait.
  if (next_ > 0 && mayWaitToOpen(source) && !waitWritten(seq_)) return false;
  int err = 0;
  const int fd = source.open(err);
  if (fd < 0) {
    if (!waitForSlot()) return false;
    b = &slot(seq_++).batch;
    b->begin = b->size = b->recordsEnd = 0;
    b->finalRecord = false;
    b->readError = 0;
    b->openError = err;
    b->sourceEnd = true;
    b->source = next_++;
    return true;
  }
  opened_ = true;
  ranges_ = readableInRanges(fd, cut_.origin, cut_.to);
  if (ranges_) {
    cut_.fd = fd;
    cut_.from = cut_.origin;
    users_[next_].store(1, std::memory_order_relaxed);
  } else {
    stream_.reset(fd);
  }
  return true;
}

// Takes the next batch of input: a range to read, or a batch of a stream
// read here, in the next slot once it is free. False when the input is all
// taken or the run is ended.
bool Pipeline::claim(Claim& c) {
  std::lock_guard lock(inputMutex_);
  while (!stopping() && next_ < sources_.size()) {
    if (!opened_) {
      Batch* failed = nullptr;
      if (!openNext(failed)) return false;
      if (failed != nullptr) {
        c.slot = &slot(seq_ - 1);
        c.range.fd = -1;
        return true;
      }
    }
    if (ranges_ && cut_.from >= cut_.to && !grewSince(cut_)) {
      opened_ = false;
      release(next_++);
      continue;
    }
    if (!waitForSlot()) return false;
    Slot& s = slot(seq_);
    s.batch.source = next_;
    if (ranges_) {
      c.range = cut_;
      c.range.to = cut_.from + std::min<uint64_t>(batchBytes_, cut_.to - cut_.from);
      cut_.from = c.range.to;
      users_[next_].fetch_add(1, std::memory_order_relaxed);
    } else {
      if (!stream_.fill(s.batch)) return false;  // woken: the run is being ended
      c.range.fd = -1;
      if (s.batch.sourceEnd) {
        sources_[next_++].close();
        opened_ = false;
      }
    }
    c.slot = &s;
    ++seq_;
    return true;
  }
  return false;
}

// The exit status once the output has ended or the last batch is written.
int Pipeline::endStatus() { return std::max(sourceFailed_ ? 1 : 0, output_.finish()); }

// Writes one batch: its lines, with the error lines in their places, then
// the error that ended its source, if any. True when the output has ended.
bool Pipeline::writeBatch(Batch& b) {
  if (b.source != source_) {
    source_ = b.source;
    counter_ = 0;
    sourceDone_ = false;
    output_.startSource(sources_[b.source].name());
  }
  // A range read past the end of its file, which ended in a batch before.
  if (sourceDone_) return false;
  sourceDone_ = b.sourceEnd;
  if (b.openError != 0) {
    output_.openError(b.openError);
    sourceFailed_ = true;
  }
  size_t from = 0;
  for (const BatchError& e : b.errors) {
    output_.buffer().append(b.out, from, e.outPos - from);
    from = e.outPos;
    output_.recordError(counter_ + e.read, e.what, e.detail);
    if (output_.ended()) return true;
  }
  if (from == 0 && output_.buffer().empty()) {
    output_.buffer().swap(b.out);  // the buffers circulate
  } else {
    output_.buffer().append(b.out, from);
  }
  output_.flush();
  if (output_.ended()) return true;
  counter_ += b.reads;
  if (b.readError != 0) {
    output_.readError(counter_ + 1, b.readError);
    sourceFailed_ = true;
  }
  return false;
}

// Writes the done batches from the oldest unwritten one on, unless another
// worker is at it; that one then sees the batches this one marked done.
// False when the run is being ended.
bool Pipeline::drain() {
  for (;;) {
    if (writing_.exchange(true, std::memory_order_seq_cst)) return !stopping();
    uint64_t w = written_.load(std::memory_order_relaxed);
    bool ended = false;
    while (!stopping() && slot(w).done.load(std::memory_order_seq_cst)) {
      Slot& s = slot(w);
      s.done.store(false, std::memory_order_relaxed);
      ended = writeBatch(s.batch);
      written_.store(++w, std::memory_order_release);
      {
        std::lock_guard lock(freedMutex_);
        if (freedWaiters_ > 0) freed_.notify_all();
      }
      if (ended) break;
    }
    if (ended) {
      const int status = endStatus();
      {
        std::lock_guard lock(endMutex_);
        outputEnded_ = true;
        status_ = status;
      }
      stop();
    }
    writing_.store(false, std::memory_order_seq_cst);
    // A batch marked done after the check above, while writing_ was still
    // held, is this worker's to write.
    if (stopping() || !slot(w).done.load(std::memory_order_seq_cst)) return !stopping();
  }
}

void Pipeline::work() {
  // Made here, on this thread's stack and from its own heap arena: next to
  // another worker's, the digest workspace written on every record would
  // share cache lines with it.
  RecordHandler handler(settings_);
  for (Claim c; claim(c);) {
    Batch& b = c.slot->batch;
    if (c.range.fd >= 0) {
      fillRange(c.range, settings_.recordSep, b);
      release(b.source);
    }
    digestBatch(handler, settings_.recordSep, b);
    c.slot->done.store(true, std::memory_order_seq_cst);
    if (!drain()) return;
  }
}

int Pipeline::run() {
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    writeAll(errFd_, std::string("unable to start threads: ") + std::strerror(errno) + "\n");
    return 1;
  }
  stream_ = BatchReader(-1, settings_.recordSep, batchBytes_, wake_[0]);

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
    for (unsigned i = 1; i < workers_; ++i) threads.emplace_back([&] { guarded([&] { work(); }); });
  } catch (const std::exception& e) {
    fail(e.what());  // a thread could not be started
  }
  guarded([&] { work(); });
  for (std::thread& t : threads) t.join();

  // Sources still open when the run was ended.
  for (InputSource& s : sources_) s.close();
  if (!fatal_.empty()) {
    writeAll(errFd_, "fatal error: " + fatal_ + "\n");
    return 1;
  }
  if (outputEnded_) return status_;
  return endStatus();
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
