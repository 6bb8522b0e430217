#include "digest/digest.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "digest/core.h"
#include "digest/flags.h"
#include "digest/settings.h"
#include "digest/workspace.h"

namespace ov::digest {
namespace {

// True when some byte of v may be above 126: adding one to each byte sets
// its top bit for 127, and the top bit is already set above that. A carry
// out of a byte only happens where the top bit was set, so no block that
// holds such a byte is missed; a block that does is checked byte by byte.
constexpr bool mayHoldHighByte(uint64_t v) {
  constexpr uint64_t ones = 0x0101010101010101;
  return ((v | (v + ones)) & (ones * 0x80)) != 0;
}

void blankHighBytes(std::span<char> query) {
  char* p = query.data();
  size_t n = query.size();
  // Whole blocks of plain bytes, the common case, are passed over.
  while (n >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if (mayHoldHighByte(v)) {
      for (size_t i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(p[i]) > 126 ? ' ' : p[i];
    }
    p += 8;
    n -= 8;
  }
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(p[i]) > 126 ? ' ' : p[i];
}

}  // namespace

OwnedWorkspace::OwnedWorkspace() : ws_(std::make_unique<Workspace>()) {}
OwnedWorkspace::~OwnedWorkspace() = default;
OwnedWorkspace::OwnedWorkspace(OwnedWorkspace&&) noexcept = default;
OwnedWorkspace& OwnedWorkspace::operator=(OwnedWorkspace&&) noexcept = default;

void OwnedWorkspace::recycleTags(Tags& tags) { ws_->spareTags.swap(tags); }

DigestResult Digest(std::span<char> query, uint32_t flags, std::string_view delimiters) {
  Workspace ws;
  return Digest(query, flags, delimiters, ws);
}

DigestResult Digest(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws) {
  blankHighBytes(query);
  if (delimiters.size() < 2) delimiters = {};

  DigestResult result;
  result.tags = std::move(ws.spareTags);
  result.tags.clear();
  const CoreResult core = digest(query, flags, false, delimiters, result.tags, result.comments, ws);
  result.digest = std::string_view(query.data(), core.digestLength);
  result.verb = core.verb;
  result.truncated = core.overLong;
  if (!result.comments.empty()) result.comments += CommentCloser;

  const int64_t outputLimit = Settings().DigestOutputLimit;
  if (outputLimit > 0 && (flags & FlagNoLengthLimit) == 0 &&
      result.digest.size() > static_cast<uint64_t>(outputLimit)) {
    result.digest = result.digest.substr(0, static_cast<size_t>(outputLimit));
    result.truncated = true;
  }
  return result;
}

}  // namespace ov::digest
