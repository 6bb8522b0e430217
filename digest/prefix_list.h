#pragma once

// The collapse prefixes (names starting with one keep it and lose the rest)
// and the filter that spares most words the comparison with each of them.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "digest/scanners.h"
#include "digest/text_list.h"

namespace ov::digest {

// Which input can start a collapse prefix, judged by its first two bytes:
// a test of a few instructions that turns away most words and names before
// collapsePrefix compares them with every prefix. It never turns away an
// input that a prefix matches: one bit per first byte (a byte and the bytes
// 64, 128 and 192 apart share a bit), then the first two bytes of up to four
// prefixes, lower-cased, side by side in one word.
struct PrefixFilter {
  static constexpr uint64_t kLaneOnes = 0x0001000100010001;
  static constexpr uint64_t kLaneHighs = 0x8000800080008000;

  uint64_t firstBytes = 0;  // bit b % 64 for the first byte b of each prefix, in both letter cases
  uint64_t pairs = 0;       // one 16-bit lane per prefix; unused lanes repeat lane 0
  uint8_t lanes = 0;        // lanes in use
  bool anyPair = false;     // a prefix the lanes cannot hold (one byte long, or a fifth)

  // The first test alone: a can start a prefix.
  bool mayStart(char a) const { return ((firstBytes >> (static_cast<unsigned char>(a) & 63)) & 1) != 0; }

  // a and b: the first two bytes of the input; b is 0 when the input holds
  // one byte (no prefix can match it then: a prefix needs a byte after it).
  bool mayMatch(char a, char b) const {
    if (!mayStart(a)) return false;
    if (anyPair) return true;
    const uint64_t x = pairs ^ (static_cast<uint64_t>(loweredPair(a, b)) * kLaneOnes);
    return ((x - kLaneOnes) & ~x & kLaneHighs) != 0;  // a lane of x is zero
  }

  // Lets prefix through as well.
  void add(std::string_view prefix) {
    if (prefix.empty()) return;  // an empty prefix matches nothing
    const auto lower = static_cast<unsigned char>(toLowerByte(prefix[0]));
    firstBytes |= uint64_t{1} << (lower & 63);
    if (isLower(static_cast<char>(lower))) firstBytes |= uint64_t{1} << ((lower - 32) & 63);
    if (prefix.size() == 1 || lanes == 4) {
      anyPair = true;
      return;
    }
    const uint64_t pair = loweredPair(prefix[0], prefix[1]);
    if (lanes == 0) {
      pairs = pair * kLaneOnes;
    } else {
      const unsigned shift = 16 * lanes;
      pairs = (pairs & ((uint64_t{1} << shift) - 1)) | (pair << shift);
      // Lanes above stay copies of lane 0, so they match nothing new.
      for (unsigned lane = lanes + 1u; lane < 4; ++lane) pairs |= (pairs & 0xFFFF) << (16 * lane);
    }
    ++lanes;
  }

  static uint16_t loweredPair(char a, char b) {
    return static_cast<uint16_t>(static_cast<unsigned char>(toLowerByte(a)) |
                                 static_cast<unsigned char>(toLowerByte(b)) << 8);
  }
};

// The collapse prefixes: a text list that keeps its filter in step with its
// entries, so that a digest finds the filter ready rather than building it.
class PrefixList {
 public:
  PrefixList() = default;
  PrefixList(std::initializer_list<std::string_view> texts) : texts_(texts) { refilter(); }
  PrefixList(TextList texts) : texts_(std::move(texts)) { refilter(); }

  void push_back(std::string_view text) {
    texts_.push_back(text);
    filter_.add(text);
  }
  void clear() {
    texts_.clear();
    filter_ = PrefixFilter{};
  }
  void shrink_to_fit() { texts_.shrink_to_fit(); }

  size_t size() const { return texts_.size(); }
  bool empty() const { return texts_.empty(); }
  TextList::const_iterator begin() const { return texts_.begin(); }
  TextList::const_iterator end() const { return texts_.end(); }
  std::vector<std::string> strings() const { return texts_.strings(); }

  const TextList& texts() const { return texts_; }
  operator const TextList&() const { return texts_; }
  const PrefixFilter& filter() const { return filter_; }

  bool operator==(const PrefixList& o) const { return texts_ == o.texts_; }

 private:
  void refilter() {
    filter_ = PrefixFilter{};
    for (const std::string_view text : texts_) filter_.add(text);
  }

  TextList texts_;
  PrefixFilter filter_;
};

}  // namespace ov::digest
