#include "tools/ov-query-id/output.h"

#include <array>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/tags_text.h"
#include "tools/ov-query-id/fd_io.h"

namespace ov::tool {

void appendFieldSep(std::string& out, unsigned char sep) {
  if (sep < 0x80) {
    out.push_back(static_cast<char>(sep));
    return;
  }
  out.push_back(static_cast<char>(0xC0 | (sep >> 6)));
  out.push_back(static_cast<char>(0x80 | (sep & 0x3F)));
}

namespace {

#if !defined(__SSE2__)
// The two hex digits of every byte value, high digit first.
constexpr std::array<char, 512> kHexPairs = [] {
  constexpr char digits[] = "0123456789abcdef";
  std::array<char, 512> t{};
  for (int b = 0; b < 256; ++b) {
    t[2 * b] = digits[b >> 4];
    t[2 * b + 1] = digits[b & 0xF];
  }
  return t;
}();
#endif

// Writes id as 16 lower-case hex digits at text; returns the end.
char* writeHexId(char* text, uint64_t id) {
#if defined(__SSE2__)
  // All sixteen digits at once: the bytes most significant first, each
  // split into its two nibbles, then '0' or 'a' - 10 added to each.
  const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(id)));
  const __m128i low4 = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
  const __m128i low = _mm_and_si128(bytes, low4);
  const __m128i nibbles = _mm_unpacklo_epi8(high, low);
  const __m128i letters = _mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9));
  const __m128i offset = _mm_add_epi8(_mm_set1_epi8('0'), _mm_and_si128(letters, _mm_set1_epi8('a' - '0' - 10)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text), _mm_add_epi8(nibbles, offset));
#else
  for (int i = 7; i >= 0; --i) {
    const size_t b = id & 0xFF;
    text[2 * i] = kHexPairs[2 * b];
    text[2 * i + 1] = kHexPairs[2 * b + 1];
    id >>= 8;
  }
#endif
  return text + 16;
}

// Writes id in the output form at text (room for 20 bytes); returns the end.
char* writeQueryId(char* text, uint64_t id, bool decimal) {
  if (decimal) return std::to_chars(text, text + 20, id).ptr;
  return writeHexId(text, id);
}

}  // namespace

void appendQueryId(std::string& out, uint64_t id, bool decimal) {
  char text[20];
  out.append(text, writeQueryId(text, id, decimal));
}

void keepOnOneLine(char* text, size_t size) {
  // A select and an unconditional store, so that the compiler can work on
  // many bytes at a time.
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    text[i] = (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  }
}

namespace {

// Appends a column's text with line breaks and tabs written as spaces.
void appendColumn(std::string& out, std::string_view text) {
  const size_t from = out.size();
  out.append(text);
  keepOnOneLine(out.data() + from, text.size());
}

}  // namespace

void appendOutputLine(std::string& out, const ToolSettings& settings, const LineParts& line) {
  if (!line.passThrough.empty()) out.append(line.passThrough.data(), line.passThrough.size());
  if (!settings.showVerb && !settings.showDigest && !settings.showTags) {
    // The common line, the ID alone: one append.
    char text[21];
    char* end = writeQueryId(text, line.queryId, settings.decimal);
    *end++ = '\n';
    out.append(text, end);
    return;
  }
  appendQueryId(out, line.queryId, settings.decimal);
  appendColumns(out, settings, line.verb, line.digest, line.tags);
  out.push_back('\n');
}

void appendColumns(std::string& out, const ToolSettings& settings, std::string_view verb,
                   std::string_view digest, const ov::digest::Tags* tags) {
  // Quoted names and comments keep their bytes in the digest and the tags,
  // line breaks and tabs included; written as they are, a line break would
  // split the record into lines of which the later ones pass for records of
  // their own, and a tab would add a column. The query ID is still taken
  // from the digest as it is.
  if (settings.showVerb) {
    appendFieldSep(out, settings.fieldSep);
    appendColumn(out, verb);
  }
  if (settings.showDigest) {
    appendFieldSep(out, settings.fieldSep);
    appendColumn(out, digest);
  }
  if (settings.showTags) {
    appendFieldSep(out, settings.fieldSep);
    const size_t from = out.size();
    if (tags != nullptr) engine::appendTagsSlice(out, *tags);
    keepOnOneLine(out.data() + from, out.size() - from);
  }
}

void appendLine(std::string& out, bool decimal, std::span<const char> passThrough, uint64_t queryId,
                std::string_view columns) {
  if (!passThrough.empty()) out.append(passThrough.data(), passThrough.size());
  char text[21];
  char* end = writeQueryId(text, queryId, decimal);
  if (columns.empty()) {
    // The common line, the ID alone: one append.
    *end++ = '\n';
    out.append(text, end);
    return;
  }
  out.append(text, end);
  out.append(columns);
  out.push_back('\n');
}

OutputBuffer::OutputBuffer(int fd, size_t flushAt) : fd_(fd), flushAt_(flushAt) {
  buffer_.reserve(flushAt + 4096);
}

void OutputBuffer::lineDone() {
  if (buffer_.size() >= flushAt_) flush();
}

void OutputBuffer::flush() {
  if (buffer_.empty()) return;
  if (status_ == WriteStatus::Ok) status_ = writeAll(fd_, buffer_, &writeError_);
  buffer_.clear();
  if (buffer_.capacity() > 4 * flushAt_ + 4096) {
    // Give back the room taken by an unusually long line.
    buffer_.shrink_to_fit();
    buffer_.reserve(flushAt_ + 4096);
  }
}

std::string writeErrorLine(int err) {
  std::string line = "<stdout>: error writing output: ";
  line.append(std::strerror(err)).push_back('\n');
  return line;
}

int finishOutput(OutputBuffer& out, int errFd) {
  out.flush();
  if (out.status() != WriteStatus::Failed) return 0;
  writeAll(errFd, writeErrorLine(out.writeError()));  // nothing more can be done if this fails
  return 1;
}

}  // namespace ov::tool
