#pragma once

// Reading a fuzz input as a few control values followed by free bytes, and
// the check that stops a run on a broken invariant.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ov::fuzz {

// Consumes control values from the front of the input. Past the end every
// value reads as zero and every text as empty, so any input is usable.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }

  uint32_t word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
    return w;
  }

  // A text of at most maxLen bytes whose length is the next byte.
  std::string text(size_t maxLen) {
    const size_t want = byte() % (maxLen + 1);
    const size_t n = want < rest_.size() ? want : rest_.size();
    std::string out(rest_.substr(0, n));
    rest_.remove_prefix(n);
    return out;
  }

  // Everything not consumed yet.
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// Stops the run with a message when an invariant does not hold.
[[noreturn]] inline void invariantFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace ov::fuzz

#define OV_FUZZ_CHECK(cond) \
  ((cond) ? (void)0 : ::ov::fuzz::invariantFailed(#cond, __FILE__, __LINE__))
