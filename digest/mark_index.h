#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ov::digest {

// Facts about a call's openMarks and closeMarks that let the repeated-group
// check skip entries that cannot match, kept by the parenthesis rules.
// While `unordered` is false, both mark lists are non-decreasing, no open
// mark was recorded at or below a closing mark still listed, and `balance`
// and `prevNotAbove` run parallel to closeMarks.
struct MarkIndex {
  bool unordered = false;
  // Per closing mark: open marks not above it, minus the closing marks
  // listed before it. It pairs with a later open mark exactly when its
  // balance is at most the current count difference of the two lists.
  std::vector<int64_t> balance;
  // Per closing mark: the nearest earlier entry whose balance is not larger,
  // or -1.
  std::vector<ptrdiff_t> prevNotAbove;

  void clear() {
    unordered = false;
    balance.clear();
    prevNotAbove.clear();
  }
};

}  // namespace ov::digest
