#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "digest/digest.h"
#include "digest/redis/command_table.h"
#include "digest/settings.h"
#include "digest/tag.h"

namespace ov::engine {

// What a digestor produces for one query: the digest, verb and tags of a
// digest result. The object is reused from query to query so its strings
// and lists keep their capacity. digest refers either into the query buffer
// (in-place digests) or into scratch (digests that can be longer than their
// input); it stays valid until the next query.
struct DigestOutput : ov::digest::DigestResult {
  std::string scratch;
  ov::digest::OwnedWorkspace workspace;  // the SQL engine's reusable storage

  void clear() {
    digest = {};
    verb.clear();
    tags.clear();
    truncated = false;
    comments.clear();
  }
};

// The per-mode digest function: query bytes in (they may be overwritten),
// digest, verb and tags out, under the given settings and flag word.
// Reports no errors; faults are exceptions.
using digestor = void (*)(const ov::digest::EngineSettings& settings, std::span<char> query, uint32_t flags,
                          DigestOutput& out);

// The digestor of a mode name from the fixed digestor table; null when the
// mode has none. The redis mode digests with the given command table; the
// other modes do not use it.
digestor findDigestor(std::string_view mode,
                      ov::redis::CommandSet redisCommands = ov::redis::CommandSet::Classic);

// Runs a digestor on one query. Any exception it throws is caught: the
// output is cleared, error receives "panic detected: " and the fault's
// message, and the result is false. This is where every digest fault of
// the system is caught.
bool applyDigest(digestor fn, const ov::digest::EngineSettings& settings, std::span<char> query, uint32_t flags,
                 DigestOutput& out, std::string& error);

}  // namespace ov::engine
