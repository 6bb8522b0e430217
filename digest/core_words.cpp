// Words (names and keywords): prefix collapse, preserved literals, the
// word's bytes, literal keywords, then subqueries and clause tracking.

#include <algorithm>
#include <array>
#include <string_view>

#include "digest/clauses.h"
#include "digest/core_internal.h"
#include "digest/flags.h"
#include "digest/limits.h"
#include "digest/lists.h"
#include "digest/object_names.h"
#include "digest/scan_ops.h"
#include "digest/scanners.h"
#include "digest/settings.h"

namespace ov::digest {
namespace {

// A configured prefix and the word bytes after it become the
// prefix and '?'. Out of line: most words start with a byte no prefix
// starts with, and digestWord tests that first.
[[gnu::noinline]] bool collapseWordPrefix(ScanState& st) {
  const PrefixCollapse p = collapsePrefix(st.settings->CollapsePrefixes, std::span<char>(st.buf, st.bufferLength),
                                          st.readPos, st.writePos,
                                          st.scanLimit, st.bufferLength);
  if (!p.matched) return false;
  st.readPos += p.consumed;
  st.writePos += p.written;
  return true;
}

// Copies n input bytes at readPos to writePos, lower-cased.
void copyLowered(ScanState& st, size_t n) {
  for (size_t i = 0; i < n; ++i) st.buf[st.writePos + i] = toLowerByte(st.buf[st.readPos + i]);
  st.readPos += n;
  st.writePos += n;
}

// A literal kept as written (lower-cased).
[[gnu::noinline]] void copyPreservedLiteral(ScanState& st) {
  const EngineSettings& settings = *st.settings;
  if (settings.PreserveAllLiterals) {
    copyLowered(st, skipWord(unread(st)));
  } else if (settings.PreserveLiteralRegexp) {
    copyLowered(st, preservedLiteralLength(settings.PreserveLiteralRegexp.get(), unread(st)));
  }
}

// A digit run (or a hexadecimal run holding a digit) at readPos becomes one
// '?', swallowing a hexadecimal-looking tail already written.
[[gnu::noinline]] void replaceNumberRun(ScanState& st) {
  const NumberRun run =
      numberRunAt(unread(st), digestSoFar(st), callerFlag(st, FlagKeepHexInObjectNames));
  st.writePos -= run.mergedTail;
  st.readPos += run.readLength;
  emit(st, '?');
}

// The word's bytes, lower-cased, with number runs as '?'.
// Positions are kept in locals for the byte loop; a byte is written only
// where it lands before the read position (as emit would allow).
void scanWordBytes(ScanState& st) {
  const bool keepHex = callerFlag(st, FlagKeepHexInObjectNames);
  char* const buf = st.buf;
  const size_t bufferLength = st.bufferLength;
  const size_t end = std::min(st.inputLimit, bufferLength);
  size_t r = st.readPos;
  size_t w = st.writePos;
  char before = r > 0 ? buf[r - 1] : 0;
  while (r < end) {
    const char b = buf[r];
    if (isDigit(b) ||
        (!keepHex && before == '_' && hexLookahead(std::string_view(buf + r, bufferLength - r)))) {
      st.readPos = r;
      st.writePos = w;
      replaceNumberRun(st);
      r = st.readPos;
      w = st.writePos;
      before = buf[r - 1];
    } else if (isLetter(b) || b == '$') {
      // A run of letters and '$': with the digest not ahead of the input
      // every byte lands before the read position, so the run is copied
      // without further checks, lower-cased through one table lookup a byte.
      if (w > r) {
        ++r;
        before = b;
        continue;
      }
      copyLoweredRun(buf, r, w, end);
      before = buf[r - 1];
    } else if (b == '_') {
      ++r;
      if (w < r && w < bufferLength) buf[w++] = b;
      before = b;
    } else {
      break;
    }
  }
  st.readPos = r;
  st.writePos = w;
}

// "null" is a literal with FlagNullAsLiteral, or after '='; never after
// IS or IS NOT.
bool nullIsLiteral(const ScanState& st) {
  if (st.writePos >= 9 && digestEndsWith(st, "is null")) return false;
  if (st.writePos >= 13 && digestEndsWith(st, "is not null")) return false;
  if (effectiveFlag(st, FlagNullAsLiteral)) return true;
  return digestEndsWith(st, "=null") || digestEndsWith(st, "= null");
}

// PostgreSQL START_REPLICATION: its argument (other than SLOT) is a literal.
void replaceReplicationArgument(ScanState& st) {
  size_t p = st.readPos + skipWhitespace(unread(st));
  const size_t n = skipNonwhitespace(inputFrom(st, p));
  if (n == 0) return;
  const std::string_view arg(st.buf + p, n);
  if (n == 4 && toLowerByte(arg[0]) == 's' && toLowerByte(arg[1]) == 'l' && toLowerByte(arg[2]) == 'o' &&
      toLowerByte(arg[3]) == 't') {
    return;
  }
  st.readPos = p + n;
  // " ?" can be one byte longer than a one-byte argument right after the
  // keyword; the '?' is then written without the space so that no unread
  // byte is overwritten.
  if (st.readPos - st.writePos >= 2) emit(st, ' ');
  emit(st, '?');
}

// The word just written is START_REPLICATION: its argument follows.
void replaceReplicationStart(ScanState& st, size_t wordStart) {
  if (st.writePos - wordStart == 17 && std::string_view(st.buf + wordStart, 17) == "start_replication" &&
      st.readPos < st.scanLimit) {
    replaceReplicationArgument(st);
  }
}

// Literal keywords (null, true, false) at the end of the digest, and the
// argument of START_REPLICATION. Out of line: digestWord calls it only for a
// digest ending in 'l', 'e' or 'n'.
[[gnu::noinline]] void replaceLiteralKeywords(ScanState& st, size_t wordStart) {
  const char last = lastWritten(st);
  if (last != 'l' && last != 'e') {
    if (callerFlag(st, FlagDialectPgSQL) && last == 'n') replaceReplicationStart(st, wordStart);
    return;
  }
  if (st.writePos >= 6 && digestEndsWith(st, "null")) {
    if (nullIsLiteral(st)) {
      st.writePos -= 4;
      st.buf[st.writePos++] = '?';
    }
  } else if (st.writePos >= 6 && digestEndsWith(st, "true")) {
    st.writePos -= 4;
    st.buf[st.writePos++] = '?';
  } else if (st.writePos >= 7 && digestEndsWith(st, "false")) {
    st.writePos -= 5;
    st.buf[st.writePos++] = '?';
  }
}

bool isParenSelect(const ScanState& st) {
  // The length test first: it turns most words away. A wordStart past
  // writePos wraps to a large difference and fails it too.
  return st.writePos - st.wordStart == 6 && st.wordStart > 0 &&
         std::string_view(st.buf + st.wordStart - 1, 7) == "(select";
}

}  // namespace

Step digestWord(ScanState& st) {
  if (st.prefixStarts.has(st.buf[st.readPos]) && collapseWordPrefix(st)) return Step::Continue;
  st.wordStart = st.writePos;
  if (st.preservesLiterals) copyPreservedLiteral(st);
  scanWordBytes(st);
  // null, true and false all end in 'l' or 'e', START_REPLICATION in 'n'.
  const char last = lastWritten(st);
  if (last == 'l' || last == 'e' || last == 'n') replaceLiteralKeywords(st, st.wordStart);
  trimWordAtLimit(st);
  if (isParenSelect(st)) return subqueryRule(st);
  return clauseWordStep(st);
}

}  // namespace ov::digest
