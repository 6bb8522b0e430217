#include "engine/md5_lanes.h"

#include <algorithm>
#include <bit>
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
  static Word add(Word a, Word b) { return a + b; }
  static Word sub(Word a, Word b) { return a - b; }
  static Word bxor(Word a, Word b) { return a ^ b; }
  static Word band(Word a, Word b) { return a & b; }
  static Word bor(Word a, Word b) { return a | b; }
  static Word andnot(Word a, Word b) { return ~a & b; }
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

template <class T>
void storeLittleEndian(unsigned char* out, T w) {
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof(T) == 8) {
      w = __builtin_bswap64(w);
    } else {
      w = __builtin_bswap32(w);
    }
  }
  std::memcpy(out, &w, sizeof w);
}

// A tail buffer: the message's last partial block, the end mark, the zero
// bytes and the length, in one or two blocks, with room on either side for
// the 16-byte pieces that fill it (see start()).
constexpr size_t kRoomBefore = 64;
constexpr size_t kTailBytes = kRoomBefore + 128 + 16;

void copy16(unsigned char* to, const unsigned char* from) { std::memcpy(to, from, 16); }

// Copies the n < 64 bytes that end message m to t in 16-byte pieces. From a
// message of a block or more, the last 64 bytes, ending where the tail ends
// and beginning in the room before t; from a shorter one (which is all
// tail), whole pieces from the front and one that ends where the bytes end,
// overlapping the one before or beginning in the room before t. Only a
// message shorter than 16 bytes is copied in smaller pieces.
void copyTail(unsigned char* t, std::string_view m, size_t n) {
  const auto* end = reinterpret_cast<const unsigned char*>(m.data() + m.size());
  if (m.size() >= 64) {
    for (size_t i = 0; i < 64; i += 16) copy16(t + n - 64 + i, end - 64 + i);
  } else if (m.size() >= 16) {
    const unsigned char* from = end - n;
    for (size_t i = 0; i + 16 < n; i += 16) copy16(t + i, from + i);
    copy16(t + n - 16, end - 16);
  } else if (n >= 8) {
    std::memcpy(t, end - n, 8);
    std::memcpy(t + n - 8, end - 8, 8);
  } else {
    const unsigned char* from = end - n;
    for (size_t i = 0; i < n; ++i) t[i] = from[i];
  }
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
    size_t rounds = SIZE_MAX;
    for (size_t lane = 0; lane < L; ++lane) {
      if (!start(lane)) break;
      ++busy_;
      rounds = std::min(rounds, left_[lane]);
    }
    while (busy_ > 0) {
      if (busy_ < L) {
        if (busy_ == 1 && next_ == messages_.size()) {
          finishAlone();
          return;
        }
        pointIdleLanes();
      }
      compress(state_, blocks_, rounds);
      // Every busy lane has taken `rounds` blocks; the next call takes as
      // many as the lane with the fewest left in its stretch.
      size_t next = SIZE_MAX;
      for (size_t lane = 0; lane < L; ++lane) {
        if (left_[lane] == 0) continue;
        blocks_[lane] += 64 * rounds;
        left_[lane] -= rounds;
        if (left_[lane] == 0) advance(lane);
        if (left_[lane] != 0) next = std::min(next, left_[lane]);
      }
      rounds = next;
    }
  }

 private:
  // Puts the next message into lane; false when there is none.
  bool start(size_t lane) {
    if (next_ == messages_.size()) return false;
    job_[lane] = next_;
    const std::string_view m = messages_[next_++];
    const size_t whole = m.size() / 64, tail = m.size() % 64;
    unsigned char* t = tailOf(lane);
    const size_t tailBlocks = tail < 56 ? 1 : 2;
    // The message's last bytes, then 64 zero bytes after them, which reach
    // past the length's place in either layout, then the end mark and the
    // length in bits (modulo 2^64). Fixed-size stores all.
    copyTail(t, m, tail);
    static constexpr unsigned char kZeros[16] = {};
    for (size_t i = 0; i < 64; i += 16) copy16(t + tail + i, kZeros);
    t[tail] = 0x80;
    storeLittleEndian(t + 64 * tailBlocks - 8, static_cast<uint64_t>(m.size()) * 8);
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

  // At the end of a batch: an idle lane reads a busy lane's blocks, which
  // are there for as many rounds; what it computes is never used.
  void pointIdleLanes() {
    const unsigned char* busyBlock = nullptr;
    for (size_t lane = 0; lane < L; ++lane) {
      if (left_[lane] != 0) busyBlock = blocks_[lane];
    }
    for (size_t lane = 0; lane < L; ++lane) {
      if (left_[lane] == 0) blocks_[lane] = busyBlock;
    }
  }

  // A lane at the end of a stretch: on to its tail, or done.
  void advance(size_t lane) {
    if (!inTail_[lane]) {
      blocks_[lane] = tailOf(lane);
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
      blocks_[lane] = tailOf(lane);
      left_[lane] = tailBlocks_[lane];
      inTail_[lane] = true;
    }
    finish(lane, state, 1);
  }

  unsigned char* tailOf(size_t lane) { return tails_[lane] + kRoomBefore; }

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
  unsigned char tails_[L][kTailBytes];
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
