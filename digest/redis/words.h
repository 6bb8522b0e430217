#pragma once

#include <string>
#include <string_view>

namespace ov::redis {

// Walks the words of a command line: pieces cut at every space byte (0x20),
// with Unicode white space trimmed from both ends, empty pieces skipped.
// Tabs and other white space inside a piece do not split it.
class WordCursor {
 public:
  explicit WordCursor(std::string_view text) : rest_(text) {}

  // Sets word to the next word; false when none is left.
  bool next(std::string_view& word);

  // Number of words left (the cursor itself does not move).
  size_t countRemaining() const;

 private:
  std::string_view rest_;
};

// Appends text with the bytes A to Z turned into a to z; other bytes,
// including those of 0x80 and above, are copied unchanged.
void appendLower(std::string& out, std::string_view text);

}  // namespace ov::redis
