/*
 * Cuts a record just after its last requested separator, one memchr scan per separator, and words
 * the error for a record that has too few.
 */
#include "tools/ov-query-id/split_record.h"

#include <cstring>

namespace ov::tool {

std::string MissingFieldsError::message() const {
  if (found == 0) return "no separators found";
  return "only " + std::to_string(found) + " separator(s) found";
}

SplitResult splitRecord(std::span<char> record, uint64_t extraFields, unsigned char fieldSep) {
  size_t pos = 0;
  uint64_t found = 0;
  while (found < extraFields) {
    // pos reaches the size when the record is empty or its last byte was a separator; the search
    // then fails without calling memchr.
    const void* hit = pos < record.size()
                          ? std::memchr(record.data() + pos, fieldSep, record.size() - pos)
                          : nullptr;
    if (hit == nullptr) {
      return {{}, MissingFieldsError{static_cast<int64_t>(found)}};
    }
    ++found;
    pos = static_cast<size_t>(static_cast<const char*>(hit) - record.data()) + 1;
  }
  return {{record.first(pos), record.subspan(pos)}, std::nullopt};
}

}  // namespace ov::tool
