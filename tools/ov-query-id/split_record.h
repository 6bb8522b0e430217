#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ov::tool {

// A record ran out before the requested number of field separators: holds
// how many were found.
struct MissingFieldsError {
  int64_t found = 0;

  // "no separators found" or "only N separator(s) found".
  std::string message() const;
};

// A record split into the pass-through fields (ending with the separator that
// closed the last of them) and the query text. Both are views into the record.
struct SplitRecord {
  std::span<char> passThrough;
  std::span<char> query;
};

struct SplitResult {
  SplitRecord parts;
  std::optional<MissingFieldsError> error;
};

// Splits off extraFields leading fields, each ended by fieldSep. Separators
// inside the query part are not special.
SplitResult splitRecord(std::span<char> record, uint64_t extraFields, unsigned char fieldSep);

}  // namespace ov::tool
