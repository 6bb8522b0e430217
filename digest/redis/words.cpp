/*
 * Cuts a command line into words on demand, as views into the caller's text, so that text must
 * outlive the cursor and its words.
 */
#include "digest/redis/words.h"

#include "digest/redis/unicode_space.h"

namespace ov::redis {

bool WordCursor::next(std::string_view& word) {
  while (!rest_.empty()) {
    size_t cut = rest_.find(' ');
    std::string_view piece = rest_.substr(0, cut);
    // Without the npos test, cut + 1 would wrap to 0 and the last piece would come back forever.
    rest_ = cut == std::string_view::npos ? std::string_view{} : rest_.substr(cut + 1);
    piece = trimUnicodeSpace(piece);
    if (!piece.empty()) {
      word = piece;
      return true;
    }
  }
  return false;
}

size_t WordCursor::countRemaining() const {
  WordCursor copy = *this;
  size_t n = 0;
  std::string_view word;
  while (copy.next(word)) ++n;
  return n;
}

void appendLower(std::string& out, std::string_view text) {
  size_t at = out.size();
  out.append(text);
  for (size_t i = at; i < out.size(); ++i) {
    char c = out[i];
    if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace ov::redis
