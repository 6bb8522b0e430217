#include "digest/groups.h"

#include <algorithm>
#include <cstring>

#include "digest/clauses.h"
#include "digest/lists.h"

namespace ov::digest {

namespace {

// Repeated groups. Entry j of closeMarks pairs with entry j + (n - m) of
// openMarks (n, m: the lists' sizes); the offset stays the same when both
// lists are cut back together.

// The digest from x to writePos repeats the same number of bytes before x.
bool repeatsBefore(const ScanState& st, size_t x) {
  const size_t w = st.writePos;
  if (x == 0 || x + 1 >= w || 2 * x < w) return false;
  const size_t len = w - x;
  return std::memcmp(st.buf + x, st.buf + x - len, len) == 0;
}

void cutAt(ScanState& st, size_t j, ptrdiff_t offset) {
  st.writePos = st.closeMarks[j];
  st.openMarks.resize(static_cast<size_t>(static_cast<ptrdiff_t>(j) + offset));
  st.closeMarks.resize(j);
  if (!st.markIndex.unordered) {
    st.markIndex.balance.resize(j);
    st.markIndex.prevNotAbove.resize(j);
  }
}

// Every entry in turn, as the rule reads.
void cutRepeatsPlain(ScanState& st) {
  const ptrdiff_t offset =
      static_cast<ptrdiff_t>(st.openMarks.size()) - static_cast<ptrdiff_t>(st.closeMarks.size());
  for (ptrdiff_t j = static_cast<ptrdiff_t>(st.closeMarks.size()) - 1; j >= 0 && j + offset >= 0; --j) {
    const size_t x = st.closeMarks[static_cast<size_t>(j)];
    if (x < st.openMarks[static_cast<size_t>(j + offset)] && repeatsBefore(st, x)) {
      cutAt(st, static_cast<size_t>(j), offset);
    }
  }
}

// The same result on ordered lists, skipping entries that cannot match:
// a closing mark below half of writePos ends the search (the earlier ones
// are lower still, and writePos only shrinks by a match), and a run of
// entries whose balance exceeds the offset holds no mark below its paired
// open mark.
void cutRepeatsIndexed(ScanState& st) {
  const MarkIndex& index = st.markIndex;
  const ptrdiff_t offset =
      static_cast<ptrdiff_t>(st.openMarks.size()) - static_cast<ptrdiff_t>(st.closeMarks.size());
  ptrdiff_t j = static_cast<ptrdiff_t>(st.closeMarks.size()) - 1;
  while (j >= 0 && j + offset >= 0) {
    const size_t x = st.closeMarks[static_cast<size_t>(j)];
    if (2 * x < st.writePos) break;
    if (index.balance[static_cast<size_t>(j)] > offset) {
      j = index.prevNotAbove[static_cast<size_t>(j)];
      continue;
    }
    if (x < st.openMarks[static_cast<size_t>(j + offset)] && repeatsBefore(st, x)) {
      cutAt(st, static_cast<size_t>(j), offset);
    }
    --j;
  }
}

// Appends writePos to closeMarks with its balance.
void recordClose(ScanState& st) {
  const size_t w = st.writePos;
  MarkIndex& index = st.markIndex;
  if (!st.closeMarks.empty() && w < st.closeMarks.back()) index.unordered = true;
  const size_t j = st.closeMarks.size();
  st.closeMarks.push_back(w);
  if (index.unordered) return;
  const auto& opens = st.openMarks;
  const size_t notAbove = static_cast<size_t>(std::upper_bound(opens.begin(), opens.end(), w) - opens.begin());
  const int64_t balance = static_cast<int64_t>(notAbove) - static_cast<int64_t>(j);
  ptrdiff_t p = static_cast<ptrdiff_t>(j) - 1;
  while (p >= 0 && index.balance[static_cast<size_t>(p)] > balance) p = index.prevNotAbove[static_cast<size_t>(p)];
  index.balance.push_back(balance);
  index.prevNotAbove.push_back(p);
}

}  // namespace

// Appends writePos to openMarks, noting when the lists stop being ordered.
void recordOpenMark(ScanState& st) {
  const size_t w = st.writePos;
  MarkIndex& index = st.markIndex;
  if ((!st.openMarks.empty() && w < st.openMarks.back()) || (!st.closeMarks.empty() && w <= st.closeMarks.back())) {
    index.unordered = true;
  }
  st.openMarks.push_back(w);
}

void repeatedGroups(ScanState& st) {
  const size_t before = st.writePos;
  MarkIndex& index = st.markIndex;
  if (!index.unordered && index.balance.size() != st.closeMarks.size()) index.unordered = true;
  if (index.unordered) {
    cutRepeatsPlain(st);
  } else {
    cutRepeatsIndexed(st);
  }
  if (st.writePos < before) keepTableNamesPastDigest(st);
  recordClose(st);
}

}  // namespace ov::digest
