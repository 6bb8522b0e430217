#pragma once

// The digest core: one left-to-right scan that writes the digest of an SQL
// text over the text itself.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "digest/tag.h"

namespace ov::digest {

struct Workspace;
struct EngineSettings;

struct CoreResult {
  size_t digestLength = 0;  // the digest is the first digestLength bytes of the query
  std::string_view verb;    // a view of the digest's first keyword; empty for nested calls
  size_t consumed = 0;
  bool closedByParen = false;
  bool stopped = false;
  bool overLong = false;
};

// Digests query in place. Tags found in comments are appended to tags;
// with FlagCollectComments comment bodies are appended to comments.
// delimiters: the delimiters text (empty for the default).
// Subqueries and further statements are digested by nested calls kept on an
// explicit stack, so the depth of the input never reaches the C++ stack.
CoreResult digest(std::span<char> query, uint32_t flags, bool nested, std::string_view delimiters,
                  Tags& tags, std::string& comments, const EngineSettings& settings);

// The same, with the call frames kept in ws for the next digest.
CoreResult digest(std::span<char> query, uint32_t flags, bool nested, std::string_view delimiters,
                  Tags& tags, std::string& comments, const EngineSettings& settings, Workspace& ws);

}  // namespace ov::digest
