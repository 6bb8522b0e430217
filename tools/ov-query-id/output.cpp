#include "tools/ov-query-id/output.h"

#include <charconv>
#include <cstring>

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

void appendQueryId(std::string& out, uint64_t id, bool decimal) {
  char text[20];
  if (decimal) {
    auto result = std::to_chars(text, text + sizeof text, id);
    out.append(text, result.ptr);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 15; i >= 0; --i) {
    text[i] = kHex[id & 0xF];
    id >>= 4;
  }
  out.append(text, 16);
}

void keepOnOneLine(char* text, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (text[i] == '\n' || text[i] == '\r') text[i] = ' ';
  }
}

namespace {

// Appends a column's text with line breaks written as spaces.
void appendColumn(std::string& out, std::string_view text) {
  const size_t from = out.size();
  out.append(text);
  keepOnOneLine(out.data() + from, text.size());
}

}  // namespace

void appendTagsSlice(std::string& out, const ov::digest::Tags& tags) {
  bool first = true;
  for (const ov::digest::Tag& tag : tags) {
    if (!first) out.push_back(',');
    first = false;
    out.append(tag.Name);
    out.push_back(':');
    out.append(tag.Value);
  }
}

void appendOutputLine(std::string& out, const ToolSettings& settings, const LineParts& line) {
  out.append(line.passThrough.data(), line.passThrough.size());
  appendQueryId(out, line.queryId, settings.decimal);
  // Quoted names and comments keep their bytes in the digest and the tags,
  // line breaks included; written as they are they would split the record
  // into lines of which the later ones pass for records of their own. The
  // query ID is still taken from the digest as it is.
  if (settings.showVerb) {
    appendFieldSep(out, settings.fieldSep);
    appendColumn(out, line.verb);
  }
  if (settings.showDigest) {
    appendFieldSep(out, settings.fieldSep);
    appendColumn(out, line.digest);
  }
  if (settings.showTags) {
    appendFieldSep(out, settings.fieldSep);
    const size_t from = out.size();
    if (line.tags != nullptr) appendTagsSlice(out, *line.tags);
    keepOnOneLine(out.data() + from, out.size() - from);
  }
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

int finishOutput(OutputBuffer& out, int errFd) {
  out.flush();
  if (out.status() != WriteStatus::Failed) return 0;
  std::string message = "<stdout>: error writing output: ";
  message.append(std::strerror(out.writeError())).push_back('\n');
  writeAll(errFd, message);  // nothing more can be done if this fails
  return 1;
}

}  // namespace ov::tool
