#include "logs/statements.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "logs/text.h"

namespace ov::logs {

namespace {

// Bytes of words: letters, digits, _, $ and those of multi-byte characters.
constexpr auto kWordBytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || c >= 0x80;
  }
  return table;
}();

bool isWordByte(char c) { return kWordBytes[static_cast<unsigned char>(c)]; }

// What the statement scanner does at a byte.
enum class ByteClass : uint8_t { Other, Word, Quote, CommentStart, Semicolon };

constexpr auto kClasses = [] {
  std::array<ByteClass, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (kWordBytes[c]) {
      table[c] = ByteClass::Word;
    } else if (c == '\'' || c == '"' || c == '`') {
      table[c] = ByteClass::Quote;
    } else if (c == '#' || c == '-' || c == '/') {
      table[c] = ByteClass::CommentStart;
    } else if (c == ';') {
      table[c] = ByteClass::Semicolon;
    }
  }
  return table;
}();

// Whether a word may change the depth of compound statements (BEGIN, CASE,
// END) or matter to the next one (XA): most words are ruled out by their
// length and first letter alone.
bool mayMatter(std::string_view word) {
  const char first = static_cast<char>(word[0] | 0x20);
  switch (word.size()) {
    case 2:
      return first == 'x';
    case 3:
      return first == 'e';
    case 4:
      return first == 'c';
    case 5:
      return first == 'b';
    default:
      return false;
  }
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

// What the quick scan stops at: quotes, comment starts, semicolons, and the
// letter B, which may start a BEGIN.
constexpr auto kQuickStops = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const ByteClass k = kClasses[c];
    table[c] = k == ByteClass::Quote || k == ByteClass::CommentStart || k == ByteClass::Semicolon || c == 'b' ||
               c == 'B';
  }
  return table;
}();

void emitTrimmed(std::string_view text, size_t from, size_t to, std::vector<StatementSpan>& out) {
  const std::string_view piece = trimBlanks(text.substr(from, to - from));
  if (!piece.empty()) out.push_back({static_cast<size_t>(piece.data() - text.data()), piece.size()});
}

// The scan of a text without a compound statement, which is almost every
// text: without one the depth stays 0 and no other word matters, so only
// quotes, comments and semicolons are looked at. False, with out as it
// was, at a BEGIN that is not a transaction's.
bool findWithoutCompounds(std::string_view text, std::vector<StatementSpan>& out) {
  const size_t before = out.size();
  const size_t n = text.size();
  size_t start = 0;
  size_t i = 0;
  for (;;) {
    while (i < n && !kQuickStops[static_cast<unsigned char>(text[i])]) ++i;
    if (i == n) break;
    switch (kClasses[static_cast<unsigned char>(text[i])]) {
      case ByteClass::Quote:
        i = skipQuoted(text, i);
        break;
      case ByteClass::CommentStart:
        i = std::max(i + 1, skipComment(text, i));
        break;
      case ByteClass::Semicolon:
        emitTrimmed(text, start, i, out);
        start = ++i;
        break;
      default: {  // a B
        size_t end = i + 1;
        while (end < n && isWordByte(text[end])) ++end;
        if ((i == 0 || !isWordByte(text[i - 1])) && end - i == 5 && equalsWord(text.substr(i, 5), "begin") &&
            !beginsTransaction(text, end)) {
          out.resize(before);
          return false;
        }
        i = end;
      }
    }
  }
  emitTrimmed(text, start, n, out);
  return true;
}

// The full scan, which follows the depth of compound statements.
void findWithCompounds(std::string_view text, std::vector<StatementSpan>& out) {
  const size_t n = text.size();
  size_t start = 0;
  int depth = 0;
  std::string_view previous;  // the last word that may matter, if it came last
  size_t i = 0;
  while (i < n) {
    switch (kClasses[static_cast<unsigned char>(text[i])]) {
      case ByteClass::Word: {
        size_t end = i + 1;
        while (end < n && kClasses[static_cast<unsigned char>(text[end])] == ByteClass::Word) ++end;
        const std::string_view word = text.substr(i, end - i);
        if (mayMatter(word)) {
          depth += depthChange(text, word, end, previous, depth);
          previous = word;
        } else {
          previous = {};
        }
        i = end;
        break;
      }
      case ByteClass::Quote:
        i = skipQuoted(text, i);
        break;
      case ByteClass::CommentStart:
        i = std::max(i + 1, skipComment(text, i));
        break;
      case ByteClass::Semicolon:
        if (depth == 0) {
          emitTrimmed(text, start, i, out);
          start = i + 1;
        }
        ++i;
        break;
      case ByteClass::Other:
        ++i;
        break;
    }
  }
  emitTrimmed(text, start, n, out);
}

}  // namespace

void findMysqlStatements(std::string_view text, std::vector<StatementSpan>& out) {
  // Without a semicolon the text is one statement, and most are.
  if (std::memchr(text.data(), ';', text.size()) == nullptr) {
    emitTrimmed(text, 0, text.size(), out);
  } else if (!findWithoutCompounds(text, out)) {
    findWithCompounds(text, out);
  }
}

}  // namespace ov::logs
