#include "digest/lists.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "digest/comments.h"
#include "digest/flags.h"
#include "digest/groups.h"
#include "digest/object_names.h"
#include "digest/scan_ops.h"
#include "digest/scanners.h"

namespace ov::digest {

namespace {

// Passes the "/*" comment at readPos, collecting its tags.
void passComment(ScanState& st) {
  std::string scratch;
  std::string& comments = st.comments != nullptr ? *st.comments : scratch;
  Tags scratchTags;
  Tags& tags = st.tags != nullptr ? *st.tags : scratchTags;
  std::span<char> span(st.buf + st.readPos, st.bufferLength - st.readPos);
  CommentSkip skip = skipDashStarComment(span, tags, st.separators, st.splits, st.flags, comments);
  st.readPos += std::max<size_t>(skip.consumed, 1);
}

// Passes the quoted literal at readPos.
void passLiteral(ScanState& st, char quote, char alt) {
  bool doubled = callerFlag(st, FlagDialectPgSQL);
  st.readPos += std::max<size_t>(skipStringliteral(inputFrom(st, st.readPos), quote, alt, doubled), 1);
}

bool equalsIgnoreCase(const char* p, size_t n, std::string_view lower) {
  if (n != lower.size()) return false;
  for (size_t i = 0; i < n; ++i) {
    if (toLowerByte(p[i]) != lower[i]) return false;
  }
  return true;
}

// Copies n bytes of the digest of a nested call (at src) to writePos. The copy
// never reaches readPos or the end of the buffer.
void copyNested(ScanState& st, size_t src, size_t n) {
  size_t room = std::min(st.readPos, st.bufferLength);
  if (st.writePos >= room) return;
  n = std::min(n, room - st.writePos);
  if (src + n > st.bufferLength) n = src < st.bufferLength ? st.bufferLength - src : 0;
  if (n > 0 && src != st.writePos) std::memmove(st.buf + st.writePos, st.buf + src, n);
  st.writePos += n;
}

// readPos after a nested call that started at `start`.
size_t resumePos(const ScanState& st, size_t start, const NestedResult& res) {
  size_t pos = start + res.consumed + 1;
  return std::min(pos, std::max(st.bufferLength, start));
}

// ---------------------------------------------------------------------------
// IN lists.

enum class InItem { Next, Stop, Subquery };

// One IN-list word at readPos (a letter stands there).
InItem inListWord(ScanState& st, bool& seen) {
  size_t len = 0;
  size_t limit = std::min(st.scanLimit, st.bufferLength);
  while (st.readPos + len < limit && isWordByte(st.buf[st.readPos + len])) ++len;
  const char* word = st.buf + st.readPos;
  if (!seen && equalsIgnoreCase(word, len, "select")) return InItem::Subquery;
  if (equalsIgnoreCase(word, len, "null")) {
    st.readPos += len;
    seen = true;
    return InItem::Next;
  }
  std::memmove(st.buf + st.writePos, word, len);
  std::span<char> kept = digestValue(std::span<char>(st.buf + st.writePos, len), true);
  st.readPos += len;
  st.writePos += kept.size();
  if (!kept.empty() && st.buf[st.writePos - 1] == '_') st.buf[st.writePos - 1] = '?';
  skipWhitespaceRun(st);
  if (st.readPos >= st.scanLimit) return InItem::Stop;
  if (st.buf[st.readPos] == ',') {
    ++st.readPos;
    emit(st, ',');
  }
  return InItem::Next;
}

// PostgreSQL "($1)" inside an IN list, with readPos at the '('.
bool inListParamGroup(ScanState& st) {
  size_t limit = std::min(st.scanLimit, st.bufferLength);
  if (st.readPos + 3 >= limit) return false;
  size_t p = st.readPos + 1;
  while (p < limit && isWhitespace(st.buf[p])) ++p;
  if (p + 1 >= limit || st.buf[p] != '$' || !isDigit(st.buf[p + 1])) return false;
  ++p;
  while (p < limit && isDigit(st.buf[p])) ++p;
  while (p < limit && isWhitespace(st.buf[p])) ++p;
  if (p >= limit) {
    st.readPos = p;
    return true;
  }
  if (st.buf[p] != ')') return false;
  st.readPos = p + 1;
  return true;
}

// One step of an IN list with the byte b at readPos.
InItem inListItem(ScanState& st, bool& seen) {
  const char b = st.buf[st.readPos];
  const bool pg = callerFlag(st, FlagDialectPgSQL);
  if (b == '/' && st.readPos + 1 < st.scanLimit && st.buf[st.readPos + 1] == '*') {
    passComment(st);
    return InItem::Next;
  }
  if (isLetter(b)) return inListWord(st, seen);
  if (size_t n = skipNumberLiteral(inputFrom(st, st.readPos), digestSoFar(st)); n > 0) {
    st.readPos += n;
    seen = true;
    return InItem::Next;
  }
  if (b == '\'') {
    passLiteral(st, '\'', altQuote(st));
    seen = true;
    return InItem::Next;
  }
  if (b == '"' && !callerFlag(st, FlagAnsiQuotes)) {
    passLiteral(st, '"', '\'');
    seen = true;
    return InItem::Next;
  }
  if (opensQuotedName(st, b)) {
    std::span<char> view(st.buf + st.writePos, st.bufferLength - st.writePos);
    // A name inside an IN list is never a table name: its span is not recorded.
    const ObjectNameCopy copy =
        copyObjectName(*st.settings, view, st.readPos - st.writePos,
                       static_cast<ptrdiff_t>(st.scanLimit) - static_cast<ptrdiff_t>(st.writePos),
                       callerFlag(st, FlagKeepHexInObjectNames));
    st.readPos = std::max(st.writePos + copy.next, st.readPos + 1);
    st.writePos += copy.written;
    seen = true;
    return InItem::Next;
  }
  if (b == '?' || b == ',') {
    ++st.readPos;
    seen = true;
    return InItem::Next;
  }
  if (isValueOperator(b)) {
    st.buf[st.writePos++] = b;
    ++st.readPos;
    seen = true;
    return InItem::Next;
  }
  if (pg && b == '$' && st.readPos + 1 < st.scanLimit && isDigit(st.buf[st.readPos + 1])) {
    st.readPos += 1 + skipDigitLiteral(inputFrom(st, st.readPos + 1));
    seen = true;
    return InItem::Next;
  }
  if (pg && b == '(' && inListParamGroup(st)) {
    seen = true;
    return InItem::Next;
  }
  return InItem::Stop;
}

// The end of an IN list: the placeholder and the closing parenthesis.
void closeInList(ScanState& st, bool seen, bool closeWritten) {
  if (seen && st.writePos < st.scanLimit && lastWritten(st) == '(') emit(st, '?');
  // Keep as it is: after a subquery that was first in the list, the
  // subquery has already consumed its own ')', so this takes the next ')' of
  // the text, which may belong to an enclosing group. For IN (SELECT ... IN
  // (SELECT ...)) that gives an odd trailing ')', as in «... where z=?)) order
  // by a)». The output is stable, unread input is never overwritten, and
  // stored query IDs depend on these bytes: do not change it.
  if (st.readPos < st.scanLimit && st.readPos < st.bufferLength && st.buf[st.readPos] == ')') {
    ++st.readPos;
    if (emit(st, ')')) closeWritten = true;
  }
  if (closeWritten) repeatedGroups(st);
}

Step inList(ScanState& st) {
  bool seen = false;
  for (;;) {
    if (st.readPos >= st.scanLimit) break;
    skipWhitespaceRun(st);
    if (st.readPos >= st.scanLimit) break;
    InItem item = inListItem(st, seen);
    if (item == InItem::Stop) break;
    if (item == InItem::Subquery) {
      st.call = NestedCall{st.readPos, true, Resume::InListSubquery};
      return Step::Call;
    }
  }
  closeInList(st, seen, false);
  return Step::Continue;
}

// ---------------------------------------------------------------------------
// Value lists (VALUES, VALUE, FIELD).

struct ValueScan {
  int64_t level = 1;
  bool empty = true;
  bool more = false;
};

// Inside a value list's parentheses, what a byte does: most only mark the
// list as not empty (whitespace not even that); the others stop the run.
enum ValueByte : uint8_t { kValueBlank = 0, kValueMark = 1, kValueStop = 2 };

constexpr std::array<uint8_t, 256> valueBytes(bool ansi) {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = isWhitespace(static_cast<char>(b)) ? kValueBlank : kValueMark;
  for (unsigned char c : std::string_view("'(),/")) t[c] = kValueStop;
  if (!ansi) t['"'] = kValueStop;
  return t;
}

inline constexpr std::array<uint8_t, 256> kValueBytes = valueBytes(false);
inline constexpr std::array<uint8_t, 256> kValueBytesAnsi = valueBytes(true);

// Scans the list from readPos; returns when the list ends or scanLimit is
// reached.
void scanValueList(ScanState& st, ValueScan& v) {
  const bool ansi = callerFlag(st, FlagAnsiQuotes);
  const uint8_t* const inside = ansi ? kValueBytesAnsi.data() : kValueBytes.data();
  const size_t end = std::min(st.scanLimit, st.bufferLength);
  while (st.readPos < st.scanLimit && st.readPos < st.bufferLength) {
    if (v.level > 0) {
      // The bytes that only mark the list, in one pass.
      size_t p = st.readPos;
      uint8_t seen = 0;
      uint8_t kind;
      while (p < end && (kind = inside[static_cast<unsigned char>(st.buf[p])]) != kValueStop) {
        seen |= kind;
        ++p;
      }
      if (seen != 0) v.empty = false;
      st.readPos = p;
      if (p == end) break;
    }
    const char b = st.buf[st.readPos];
    if (b == '"' && !ansi) {
      passLiteral(st, '"', '\'');
      v.empty = false;
    } else if (b == '\'') {
      passLiteral(st, '\'', altQuote(st));
      v.empty = false;
    } else if (b == '(') {
      ++v.level;
      v.more = false;
      ++st.readPos;
    } else if (b == ')') {
      if (v.level == 0) return;
      --v.level;
      ++st.readPos;
    } else if (b == ',') {
      v.more = v.level == 0;
      ++st.readPos;
    } else if (b == '/') {
      if (st.readPos + 2 < st.scanLimit && st.buf[st.readPos + 1] == '*') {
        passComment(st);
      } else {
        ++st.readPos;
      }
    } else if (v.level > 0) {
      if (!isWhitespace(b)) v.empty = false;
      ++st.readPos;
    } else {
      bool notEqual = b == '!' && st.readPos + 1 < st.bufferLength && st.buf[st.readPos + 1] == '=';
      if (isListStop(b) || notEqual) return;
      ++st.readPos;
    }
  }
}

Step valueList(ScanState& st) {
  ValueScan v;
  scanValueList(st, v);
  bool closeWritten = false;
  if (st.writePos < st.scanLimit) {
    if (!v.empty) emit(st, '?');
    if (st.writePos < st.scanLimit) {
      closeWritten = emit(st, ')');
      if (v.more && st.readPos < st.scanLimit) emit(st, ',');
    }
  }
  if (st.readPos >= st.scanLimit) return Step::Continue;
  if (st.readPos > 0 && isWhitespace(st.buf[st.readPos - 1])) emit(st, ' ');
  if (closeWritten) repeatedGroups(st);
  return Step::Continue;
}

// Every list keyword (in, value, values, field) ends in 'n', 'e', 's' or
// 'd': the byte before the '(' just written, or before the space between
// them, turns most parentheses away before the keywords are compared.
bool mayOpenList(const ScanState& st) {
  if (st.writePos < 5) return false;  // "in(" after a byte is the shortest
  size_t i = st.writePos - 2;
  if (st.buf[i] == ' ') --i;
  const char last = st.buf[i];
  return last == 'n' || last == 'e' || last == 's' || last == 'd';
}

bool opensInList(const ScanState& st) {
  return digestEndsWithAfterNonWord(st, "in(", 5) || digestEndsWithAfterNonWord(st, "in (", 6);
}

bool opensValueList(const ScanState& st) {
  return digestEndsWithAfterNonWord(st, "value(", 7) || digestEndsWithAfterNonWord(st, "values(", 8) ||
         digestEndsWithAfterNonWord(st, "value (", 8) || digestEndsWithAfterNonWord(st, "values (", 9) ||
         (st.writePos >= 7 && digestEndsWith(st, "field(")) || (st.writePos >= 8 && digestEndsWith(st, "field ("));
}

}  // namespace

// ---------------------------------------------------------------------------

Step openParenRule(ScanState& st) {
  recordOpenMark(st);
  if (mayOpenList(st)) {
    if (opensInList(st)) return inList(st);
    if (opensValueList(st)) return valueList(st);
  }
  skipWhitespaceRun(st);
  ++st.parenDepth;
  return Step::Continue;
}

Step afterInListSubquery(ScanState& st, const NestedResult& res) {
  const size_t start = st.call.start;
  st.call = NestedCall{};
  bool closeWritten = false;
  st.readPos = resumePos(st, start, res);
  if (st.writePos + res.digestLength <= st.scanLimit) {
    copyNested(st, start, res.digestLength);
    if (st.writePos < st.scanLimit) closeWritten = emit(st, ')');
  }
  if (res.stopped) {
    st.stopped = true;
    st.scanLimit = st.readPos;
    return Step::Finish;
  }
  closeInList(st, false, closeWritten);
  return Step::Continue;
}

Step closeParenRule(ScanState& st) {
  if (st.writePos > 1 && st.buf[st.writePos - 2] == ' ') {
    st.buf[st.writePos - 2] = ')';
    --st.writePos;
  }
  if (!st.nested || st.parenDepth > 0) {
    --st.parenDepth;
    repeatedGroups(st);
    return Step::Continue;
  }
  if (st.writePos > 0) --st.writePos;
  st.closedByParen = true;
  return Step::Finish;
}

void arraySubscriptRule(ScanState& st) {
  int64_t level = 1;
  bool empty = true;
  const size_t limit = std::min(st.scanLimit, st.bufferLength);
  while (st.readPos < limit && level != 0) {
    const char b = st.buf[st.readPos];
    if (b == ']') {
      if (level == 1) {
        level = 0;
        break;
      }
      --level;
    } else if (b == '[') {
      ++level;
      empty = false;
    } else if (isDigit(b)) {
      empty = false;
    }
    ++st.readPos;
  }
  if (!empty) emit(st, '?');
  if (st.readPos < limit) {
    ++st.readPos;
    emit(st, ']');
  }
}

Step subqueryRule(ScanState& st) {
  static constexpr std::string_view kSelect = "select";
  if (st.readPos < kSelect.size()) return Step::Continue;
  st.writePos = st.wordStart;
  st.readPos -= kSelect.size();
  std::memcpy(st.buf + st.readPos, kSelect.data(), kSelect.size());
  st.call = NestedCall{st.readPos, true, Resume::ParenSubquery};
  return Step::Call;
}

Step afterParenSubquery(ScanState& st, const NestedResult& res) {
  const size_t start = st.call.start;
  st.call = NestedCall{};
  st.overLong = st.overLong || res.overLong;

  ClauseTracker& ct = st.clause;
  if ((ct.collapseTables || ct.tablesRegexpGate) && ct.expectTable) {
    st.tables.addSubquery();
    ct.expectTable = false;
  }

  // Cursors first, so that every copy below stays behind the new readPos.
  st.readPos = resumePos(st, start, res);
  bool closeWritten = false;
  const size_t len = res.digestLength;
  if (st.writePos + len > st.scanLimit) {
    if (st.scanLimit >= st.writePos) {
      // Keep the nested digest up to just after its last space that fits.
      size_t window = std::min(len, st.scanLimit - st.writePos + 1);
      size_t keep = 0;
      for (size_t i = window; i > 0; --i) {
        if (start + i - 1 < st.bufferLength && st.buf[start + i - 1] == ' ') {
          keep = i;
          break;
        }
      }
      copyNested(st, start, keep);
    }
  } else {
    copyNested(st, start, len);
    if (res.closedByParen && st.writePos < st.scanLimit && emit(st, ')')) {
      --st.parenDepth;
      closeWritten = true;
    }
  }

  if (res.stopped) {
    st.stopped = true;
    st.scanLimit = st.readPos;
    return Step::Finish;
  }
  if (closeWritten) repeatedGroups(st);
  return Step::Continue;
}

}  // namespace ov::digest
