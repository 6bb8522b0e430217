#include "logs/statements.h"

#include "logs/text.h"

namespace ov::logs {

namespace {

bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The end of a quoted text that starts at i: backslash escapes in strings,
// the quote doubled in all three kinds; an unclosed quote runs to the end.
size_t skipQuoted(std::string_view text, size_t i) {
  const char quote = text[i];
  for (size_t j = i + 1; j < text.size(); ++j) {
    if (text[j] == '\\' && quote != '`') {
      ++j;
    } else if (text[j] == quote) {
      if (j + 1 < text.size() && text[j + 1] == quote) {
        ++j;
      } else {
        return j + 1;
      }
    }
  }
  return text.size();
}

size_t skipLine(std::string_view text, size_t i) {
  const size_t lf = text.find('\n', i);
  return lf == std::string_view::npos ? text.size() : lf + 1;
}

// The comment that starts at i, if one does: its end, else i.
size_t skipComment(std::string_view text, size_t i) {
  const char c = text[i];
  const char next = i + 1 < text.size() ? text[i + 1] : '\0';
  if (c == '#') return skipLine(text, i);
  if (c == '-' && next == '-' && (i + 2 == text.size() || isBlank(text[i + 2]))) return skipLine(text, i);
  if (c == '/' && next == '*') {
    const size_t end = text.find("*/", i + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
  }
  return i;
}

// The word after position i (blanks skipped), or empty.
std::string_view wordAfter(std::string_view text, size_t i) {
  while (i < text.size() && isBlank(text[i])) ++i;
  size_t end = i;
  while (end < text.size() && isWordByte(text[end])) ++end;
  return text.substr(i, end - i);
}

// Whether a BEGIN at word end `end` starts a transaction (BEGIN, BEGIN WORK)
// rather than a compound statement.
bool beginsTransaction(std::string_view text, size_t end) {
  size_t i = end;
  while (i < text.size() && isBlank(text[i])) ++i;
  return i == text.size() || text[i] == ';' || equalsWord(wordAfter(text, end), "work");
}

// How a word changes the depth of compound statements. Inside one, a CASE
// opens a level that its END closes; END IF, END LOOP, END WHILE and
// END REPEAT close what was never counted.
int depthChange(std::string_view text, std::string_view word, size_t end, std::string_view previous,
                int depth) {
  if (equalsWord(word, "begin")) {
    return equalsWord(previous, "xa") || beginsTransaction(text, end) ? 0 : 1;
  }
  if (depth == 0) return 0;
  if (equalsWord(word, "case")) return equalsWord(previous, "end") ? 0 : 1;  // END CASE closes, not opens
  if (equalsWord(word, "end")) {
    const std::string_view after = wordAfter(text, end);
    const bool closesUncounted = equalsWord(after, "if") || equalsWord(after, "loop") ||
                                 equalsWord(after, "while") || equalsWord(after, "repeat");
    return closesUncounted ? 0 : -1;
  }
  return 0;
}

}  // namespace

void forEachMysqlStatement(std::string_view text, const std::function<void(std::string_view)>& each) {
  const auto emit = [&](std::string_view piece) {
    piece = trimBlanks(piece);
    if (!piece.empty()) each(piece);
  };
  size_t start = 0;
  int depth = 0;
  std::string_view previous;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'' || c == '"' || c == '`') {
      i = skipQuoted(text, i);
    } else if (const size_t after = skipComment(text, i); after != i) {
      i = after;
    } else if (isWordByte(c) && (i == 0 || !isWordByte(text[i - 1]))) {
      size_t end = i;
      while (end < text.size() && isWordByte(text[end])) ++end;
      const std::string_view word = text.substr(i, end - i);
      depth += depthChange(text, word, end, previous, depth);
      previous = word;
      i = end;
    } else {
      if (c == ';' && depth == 0) {
        emit(text.substr(start, i - start));
        start = i + 1;
      }
      ++i;
    }
  }
  emit(text.substr(start));
}

}  // namespace ov::logs
