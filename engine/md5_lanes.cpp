#include "engine/md5_lanes.h"

#include <algorithm>
#include <cstring>

#include "engine/md5_lanes_kernel.h"

// OpenSSL 3 marks the low-level digest calls deprecated in favour of EVP;
// they stay part of its API and are used here on purpose (see query_id.h).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

namespace ov::engine {
namespace {

// One lane in plain registers: how a lane left alone at the end of a batch
// finishes, rather than keep the other lanes turning for nothing.
struct OneLane {
  using Word = uint32_t;
  static constexpr size_t kLanes = 1;

  static Word load(const uint32_t* p) { return *p; }
  static void store(uint32_t* p, Word w) { *p = w; }
  static Word set1(uint32_t k) { return k; }
  static Word add(Word a, Word b) { return a + b; }
  static Word bxor(Word a, Word b) { return a ^ b; }
  static Word band(Word a, Word b) { return a & b; }
  static Word bor(Word a, Word b) { return a | b; }
  static Word bnot(Word a) { return ~a; }
  template <int S>
  static Word rotl(Word a) {
    return (a << S) | (a >> (32 - S));
  }
  static void message(const unsigned char* const* blocks, size_t at, Word* m) {
    const unsigned char* p = blocks[0] + at;
    for (int k = 0; k < 16; ++k) {
      m[k] = static_cast<uint32_t>(p[4 * k]) | static_cast<uint32_t>(p[4 * k + 1]) << 8 |
             static_cast<uint32_t>(p[4 * k + 2]) << 16 | static_cast<uint32_t>(p[4 * k + 3]) << 24;
    }
  }
};

using CompressFn = void (*)(uint32_t*, const unsigned char* const*, size_t);

void storeLittleEndian(unsigned char* out, uint32_t w) {
  out[0] = static_cast<unsigned char>(w);
  out[1] = static_cast<unsigned char>(w >> 8);
  out[2] = static_cast<unsigned char>(w >> 16);
  out[3] = static_cast<unsigned char>(w >> 24);
}

// The lanes of a batch, run as a job manager: each lane holds one message,
// read first from the message itself (its whole blocks), then from the
// lane's own tail buffer, which holds the message's last partial block, the
// padding and the length. All lanes take as many blocks at a time as the
// lane with the fewest left in its current stretch; a lane whose message is
// done writes its value and takes the next message.
template <size_t L>
class LaneJobs {
 public:
  LaneJobs(std::span<const std::string_view> messages, Md5Value* out) : messages_(messages), out_(out) {}

  void run(CompressFn compress) {
    for (size_t lane = 0; lane < L; ++lane) {
      if (start(lane)) ++busy_;
    }
    while (busy_ > 0) {
      if (busy_ == 1 && next_ == messages_.size()) {
        finishAlone();
        return;
      }
      size_t rounds = SIZE_MAX;
      const unsigned char* anyBlock = nullptr;
      for (size_t lane = 0; lane < L; ++lane) {
        if (left_[lane] == 0) continue;
        rounds = std::min(rounds, left_[lane]);
        anyBlock = blocks_[lane];
      }
      // An idle lane reads a busy lane's blocks, which are there for as
      // many rounds; what it computes is never used.
      for (size_t lane = 0; lane < L; ++lane) {
        if (left_[lane] == 0) blocks_[lane] = anyBlock;
      }
      compress(state_, blocks_, rounds);
      for (size_t lane = 0; lane < L; ++lane) {
        if (left_[lane] == 0) continue;
        blocks_[lane] += 64 * rounds;
        left_[lane] -= rounds;
        if (left_[lane] == 0) advance(lane);
      }
    }
  }

 private:
  // Puts the next message into lane; false when there is none.
  bool start(size_t lane) {
    if (next_ == messages_.size()) return false;
    job_[lane] = next_;
    const std::string_view m = messages_[next_++];
    const size_t whole = m.size() / 64, tail = m.size() % 64;
    unsigned char* t = tails_[lane];
    const size_t tailBlocks = tail < 56 ? 1 : 2;
    if (tail > 0) std::memcpy(t, m.data() + 64 * whole, tail);
    t[tail] = 0x80;
    const size_t lengthAt = 64 * tailBlocks - 8;
    std::memset(t + tail + 1, 0, lengthAt - tail - 1);
    // The length in bits, modulo 2^64, little-endian.
    const uint64_t bits = static_cast<uint64_t>(m.size()) * 8;
    storeLittleEndian(t + lengthAt, static_cast<uint32_t>(bits));
    storeLittleEndian(t + lengthAt + 4, static_cast<uint32_t>(bits >> 32));
    tailBlocks_[lane] = tailBlocks;
    for (size_t k = 0; k < 4; ++k) state_[k * L + lane] = md5_kernel::kInitial[k];
    if (whole > 0) {
      blocks_[lane] = reinterpret_cast<const unsigned char*>(m.data());
      left_[lane] = whole;
      inTail_[lane] = false;
    } else {
      blocks_[lane] = t;
      left_[lane] = tailBlocks;
      inTail_[lane] = true;
    }
    return true;
  }

  // A lane at the end of a stretch: on to its tail, or done.
  void advance(size_t lane) {
    if (!inTail_[lane]) {
      blocks_[lane] = tails_[lane];
      left_[lane] = tailBlocks_[lane];
      inTail_[lane] = true;
      return;
    }
    finish(lane, state_ + lane, L);
    if (!start(lane)) --busy_;
  }

  void finish(size_t lane, const uint32_t* state, size_t stride) {
    unsigned char* v = out_[job_[lane]].data();
    for (size_t k = 0; k < 4; ++k) storeLittleEndian(v + 4 * k, state[k * stride]);
  }

  // The last busy lane: its remaining blocks one lane wide.
  void finishAlone() {
    size_t lane = 0;
    while (left_[lane] == 0) ++lane;
    uint32_t state[4];
    for (size_t k = 0; k < 4; ++k) state[k] = state_[k * L + lane];
    for (;;) {
      md5_kernel::compress<OneLane>(state, &blocks_[lane], left_[lane]);
      if (inTail_[lane]) break;
      blocks_[lane] = tails_[lane];
      left_[lane] = tailBlocks_[lane];
      inTail_[lane] = true;
    }
    finish(lane, state, 1);
  }

  const std::span<const std::string_view> messages_;
  Md5Value* const out_;
  size_t next_ = 0;  // the next message to put into a lane
  size_t busy_ = 0;  // lanes holding a message

  alignas(32) uint32_t state_[4 * L];   // a, b, c, d: L words each
  const unsigned char* blocks_[L] = {};  // each lane's next block
  size_t left_[L] = {};                  // blocks left in its current stretch; 0: idle
  bool inTail_[L] = {};                  // whether that stretch is the tail buffer
  size_t tailBlocks_[L] = {};            // blocks in the tail buffer: 1 or 2
  size_t job_[L] = {};                   // the message in the lane
  unsigned char tails_[L][128];
};

void md5OneAtATime(std::span<const std::string_view> messages, Md5Value* out) {
  for (size_t i = 0; i < messages.size(); ++i) {
    MD5_CTX ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, messages[i].data(), messages[i].size());
    MD5_Final(out[i].data(), &ctx);
  }
}

Md5Lanes findWidestLanes() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? Md5Lanes::Eight : Md5Lanes::Four;
#else
  return Md5Lanes::One;
#endif
}

}  // namespace

Md5Lanes widestMd5Lanes() {
  static const Md5Lanes widest = findWidestLanes();
  return widest;
}

bool md5LanesSupported(Md5Lanes lanes) { return static_cast<int>(lanes) <= static_cast<int>(widestMd5Lanes()); }

void md5Many(std::span<const std::string_view> messages, Md5Value* out) {
  md5Many(messages, out, widestMd5Lanes());
}

void md5Many(std::span<const std::string_view> messages, Md5Value* out, Md5Lanes lanes) {
  switch (lanes) {
#if defined(__x86_64__)
    case Md5Lanes::Eight:
      LaneJobs<8>(messages, out).run(&md5_kernel::compress8);
      return;
    case Md5Lanes::Four:
      LaneJobs<4>(messages, out).run(&md5_kernel::compress4);
      return;
#endif
    default:
      md5OneAtATime(messages, out);
      return;
  }
}

}  // namespace ov::engine
