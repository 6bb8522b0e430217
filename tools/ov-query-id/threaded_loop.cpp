#include "tools/ov-query-id/threaded_loop.h"

#include <fcntl.h>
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
  Pipeline(const ToolSettings& settings, unsigned workers, size_t batchBytes, int outFd, int errFd)
      : settings_(settings),
        workers_(workers),
        batchBytes_(batchBytes),
        slots_(2 * static_cast<size_t>(workers) + 2),
        output_(outFd, errFd),
        errFd_(errFd) {}

  ~Pipeline() {
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
  }

  int run(int inFd);

 private:
  enum class State { Free, Filled, Digesting, Done };
  struct Slot {
    Batch batch;
    State state = State::Free;
  };

  Slot& slot(uint64_t seq) { return slots_[seq % slots_.size()]; }

  void readBatches(int inFd);
  void digestBatches(RecordHandler& handler);
  void writeBatches();
  bool writeBatch(Batch& b, int& status);
  void stop();
  void fail(const char* what);

  const ToolSettings& settings_;
  const unsigned workers_;
  const size_t batchBytes_;
  std::vector<Slot> slots_;
  LoopOutput output_;  // the writer's alone
  uint64_t counter_ = 0;  // reads in the batches written so far; the writer's alone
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

void Pipeline::readBatches(int inFd) {
  BatchReader reader(inFd, settings_.recordSep, batchBytes_, wake_[0]);
  for (uint64_t seq = 0;; ++seq) {
    Slot& s = slot(seq);
    {
      std::unique_lock lock(mutex_);
      slotFreed_.wait(lock, [&] { return stopping_ || seq < written_ + slots_.size(); });
      if (stopping_) break;
    }
    if (!reader.fill(s.batch)) break;
    const bool last = s.batch.last;
    {
      std::lock_guard lock(mutex_);
      s.state = State::Filled;
      filled_ = seq + 1;
      readerDone_ = last;
    }
    if (last) {
      batchFilled_.notify_all();  // idle workers may end
      break;
    }
    batchFilled_.notify_one();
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

// Writes one batch: its lines, with the error lines in their places, then
// the read error that ended the input, if any. True when the run ends
// here; status then holds the exit status.
bool Pipeline::writeBatch(Batch& b, int& status) {
  size_t from = 0;
  for (const BatchError& e : b.errors) {
    output_.buffer().append(b.out, from, e.outPos - from);
    from = e.outPos;
    output_.recordError(counter_ + e.read, e.what, e.detail);
    if (output_.ended()) {
      status = output_.finish();
      return true;
    }
  }
  if (from == 0 && output_.buffer().empty()) {
    output_.buffer().swap(b.out);  // the buffers circulate
  } else {
    output_.buffer().append(b.out, from);
  }
  output_.flush();
  if (output_.ended()) {
    status = output_.finish();
    return true;
  }
  counter_ += b.reads;
  if (b.readError != 0) {
    status = output_.readError(counter_ + 1, b.readError);
    return true;
  }
  status = 0;
  return b.last;
}

void Pipeline::writeBatches() {
  for (uint64_t seq = 0;; ++seq) {
    Slot& s = slot(seq);
    {
      std::unique_lock lock(mutex_);
      batchDone_.wait(lock, [&] { return stopping_ || (seq < filled_ && s.state == State::Done); });
      if (stopping_) return;
    }
    int status = 0;
    const bool end = writeBatch(s.batch, status);
    {
      std::lock_guard lock(mutex_);
      s.state = State::Free;
      written_ = seq + 1;
      if (end) status_ = status;
    }
    if (end) {
      stop();
      return;
    }
    slotFreed_.notify_one();
  }
}

int Pipeline::run(int inFd) {
  std::vector<std::unique_ptr<RecordHandler>> handlers;
  for (unsigned i = 0; i < workers_; ++i) handlers.push_back(std::make_unique<RecordHandler>(settings_));
  for (auto& h : handlers) {
    if (std::string err = h->setupError(); !err.empty()) {
      writeAll(errFd_, err + "\n");
      return 1;
    }
  }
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
  guarded([&] { readBatches(inFd); });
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

int runThreadedLoop(int inFd, int outFd, int errFd, const ToolSettings& settings, unsigned workers,
                    size_t batchBytes) {
  Pipeline pipeline(settings, std::max(workers, 1u), batchBytes, outFd, errFd);
  return pipeline.run(inFd);
}

}  // namespace ov::tool
