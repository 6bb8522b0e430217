#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "digest/digest.h"
#include "digest/tag.h"

namespace ov::tool {

// What a digestor produces for one query. The object is reused from record
// to record so its strings keep their capacity. digest refers either into
// the query buffer (in-place digests) or into scratch (digests that can be
// longer than their input); it stays valid until the next record.
struct DigestOutput {
  std::string_view digest;
  std::string verb;
  ov::digest::Tags tags;
  std::string scratch;
  ov::digest::OwnedWorkspace workspace;  // the SQL engine's reusable storage

  void clear() {
    digest = {};
    verb.clear();
    tags.clear();
  }
};

// The per-mode digest function: query bytes in (they may be overwritten),
// digest, verb and tags out. Reports no errors; faults are exceptions.
using digestor = void (*)(std::span<char> query, uint32_t flags, DigestOutput& out);

// The digestor of a mode name from the fixed digestor table; null when the
// mode has none.
digestor findDigestor(std::string_view mode);

// Runs a digestor on one query. Any exception it throws is caught: the
// output is cleared, error receives "panic detected: " and the fault's
// message, and the result is false.
bool applyDigest(digestor fn, std::span<char> query, uint32_t flags, DigestOutput& out,
                 std::string& error);

// Looks the mode up and runs its digestor; a mode without one is reported
// like a fault.
bool applyDigest(std::string_view mode, std::span<char> query, uint32_t flags, DigestOutput& out,
                 std::string& error);

}  // namespace ov::tool
