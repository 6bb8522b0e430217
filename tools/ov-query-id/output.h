#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "digest/tag.h"
#include "tools/ov-query-id/fd_io.h"
#include "tools/ov-query-id/tool_settings.h"

namespace ov::tool {

// Appends the field separator as written ahead of an output column: the
// UTF-8 encoding of the character whose code point is the byte's value
// (0xA7 becomes 0xC2 0xA7; bytes below 0x80 stay single).
void appendFieldSep(std::string& out, unsigned char sep);

// Appends a query ID as sixteen lower-case hexadecimal digits, or in base 10
// without leading zeros when decimal is set.
void appendQueryId(std::string& out, uint64_t id, bool decimal);

// Overwrites each line feed, carriage return and tab in text with a space.
void keepOnOneLine(char* text, size_t size);

// What one output line is made of.
struct LineParts {
  std::span<const char> passThrough;
  uint64_t queryId = 0;
  std::string_view verb;
  std::string_view digest;
  const ov::digest::Tags* tags = nullptr;
};

// Appends one whole output line: pass-through bytes as read, the query ID,
// the requested verb, digest and tags columns, and a line feed. Line feeds,
// carriage returns and tabs inside the verb, digest and tags columns are
// written as spaces, so that every record gives exactly one line of the
// same columns; the pass-through bytes are written as the caller gave them.
void appendOutputLine(std::string& out, const ToolSettings& settings, const LineParts& line);

// Appends the columns of a line that follow the query ID, as
// appendOutputLine writes them: for each of the verb, digest and tags
// columns the settings ask for, the field separator and the column. Nothing
// when none is asked for.
void appendColumns(std::string& out, const ToolSettings& settings, std::string_view verb,
                   std::string_view digest, const ov::digest::Tags* tags);

// Appends one whole output line from parts formatted before its query ID
// was known: the pass-through bytes, the ID, the columns as appendColumns
// wrote them, and a line feed. The same bytes as appendOutputLine.
void appendLine(std::string& out, bool decimal, std::span<const char> passThrough, uint64_t queryId,
                std::string_view columns);

// Standard output, buffered. Lines are collected whole and written when the
// buffer grows past its threshold or on flush; the caller flushes before it
// may wait for input and at exit.
class OutputBuffer {
 public:
  explicit OutputBuffer(int fd, size_t flushAt = 64 * 1024);

  std::string& buffer() { return buffer_; }

  // Writes the buffer if it has reached the threshold.
  void lineDone();

  // Writes everything buffered. Once the reader has gone away or a write has
  // failed, nothing more is written (the bytes are dropped) and the caller
  // is expected to stop reading (see finishOutput).
  void flush();

  // True once the reader of the output has gone away.
  bool closed() const { return status_ == WriteStatus::PeerGone; }

  // True once writing has stopped, for either reason.
  bool stopped() const { return status_ != WriteStatus::Ok; }

  WriteStatus status() const { return status_; }

  // The errno value of the failed write; 0 unless status() is Failed.
  int writeError() const { return writeError_; }

 private:
  int fd_;
  size_t flushAt_;
  WriteStatus status_ = WriteStatus::Ok;
  int writeError_ = 0;
  std::string buffer_;
};

// The line that reports a failed write to standard output (errno value
// err), line feed included.
std::string writeErrorLine(int err);

// Ends a run's output: flushes what is left and gives the exit status that
// the output's fate calls for. 0 when everything was written, and also when
// the reader went away (that is how a pipeline asks a filter to stop); 1
// after any other write error (a full disk, a closed descriptor, an I/O
// error), which is reported on errFd as one line naming the error, so that
// lost output is never taken for success.
int finishOutput(OutputBuffer& out, int errFd);

}  // namespace ov::tool
