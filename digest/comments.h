#pragma once

// Block comments: skipping them, finding name=value tags in them, and
// collecting their bodies.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "digest/settings.h"
#include "digest/tag.h"

namespace ov::digest {

struct CommentSkip {
  // Bytes of the span taken by the comment and the whitespace after it.
  size_t consumed = 0;
  // Whether any whitespace followed the comment.
  bool spaceAfter = false;
};

// span starts at "/*" and runs to the end of the query text. Tags found in
// the comment body are appended to tags. With FlagCollectComments the body
// is appended to comments. Tag names and values are normalised in place in
// the span (the comment does not reach the digest).
CommentSkip skipDashStarComment(std::span<char> span, Tags& tags, const ByteList& separators,
                                const ByteList& splits, uint32_t flags, std::string& comments);

// The same, with the index in span of the comment's closing "*/" already
// found (npos when the comment is not closed).
CommentSkip skipDashStarComment(std::span<char> span, size_t close, Tags& tags, const ByteList& separators,
                                const ByteList& splits, uint32_t flags, std::string& comments);

// Normalises a tag name or value in place and returns the kept prefix of
// bytes (possibly empty). Plain mode keeps [a-z0-9_], lower-cases letters
// and turns other runs into one '_'; aggressive mode keeps only the leading
// name-like part of the value.
std::span<char> digestValue(std::span<char> bytes, bool aggressive);

}  // namespace ov::digest
