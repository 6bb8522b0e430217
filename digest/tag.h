#pragma once

#include <string>
#include <vector>

namespace ov::digest {

// One name/value pair found in a block comment of a query. Both texts are
// non-empty and owned (they do not point into the query buffer).
struct Tag {
  std::string Name;
  std::string Value;

  bool operator==(const Tag&) const = default;
};

using Tags = std::vector<Tag>;

}  // namespace ov::digest
