#include "digest/digest.h"

#include <utility>

#include "digest/core.h"
#include "digest/flags.h"
#include "digest/settings.h"
#include "digest/workspace.h"

namespace ov::digest {
namespace {

void blankHighBytes(std::span<char> query) {
  // Written as a select rather than a conditional store so that the loop
  // vectorises.
  for (char& c : query) c = static_cast<unsigned char>(c) > 126 ? ' ' : c;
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
