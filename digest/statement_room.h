#pragma once

// Room where a chain of statements after a ';' is digested, so that the rest
// of a long text is copied once instead of being moved down at every ';'
// (see nextStatement in limits.cpp).

#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

namespace ov::digest {

struct StatementRoom {
  std::vector<char> bytes;
  // A chain works in the room. A chain consumes the rest of every call that
  // waits for it, so a digest starts at most one; should a second one ask,
  // it is digested in place.
  bool taken = false;
  // Off only in tests, which digest every statement in place to compare.
  bool enabled = true;

  // A room kept after a digest above this size is given back.
  static constexpr size_t kKeptBytes = 1 << 18;

  // p lies inside the room (p may belong to another buffer altogether).
  bool holds(const char* p) const {
    const char* const begin = bytes.data();
    return std::less_equal<const char*>()(begin, p) && std::less<const char*>()(p, begin + bytes.size());
  }

  // [p, end) lies inside the room, for a p the room holds.
  bool reaches(const char* end) const { return std::less_equal<const char*>()(end, bytes.data() + bytes.size()); }

  // Starts a chain on a copy of rest followed by `spaces` spaces, and
  // returns the copy. Each later statement of the chain adds at most one
  // space per byte the statement before it read, and those bytes lie in
  // the copy (they end at a ';' of the copy or at the space after it):
  // twice the copy and a little more always suffice.
  char* take(const char* rest, size_t length, size_t spaces) {
    const size_t need = 2 * (length + spaces) + 2;
    if (bytes.size() < need) bytes.resize(need);
    if (length > 0) std::memcpy(bytes.data(), rest, length);
    std::memset(bytes.data() + length, ' ', spaces);
    taken = true;
    return bytes.data();
  }

  // The end of a digest: the room holds nothing any more.
  void release() {
    taken = false;
    if (bytes.capacity() > kKeptBytes) {
      bytes.clear();
      bytes.shrink_to_fit();
    }
  }
};

}  // namespace ov::digest
