/*
 * Cuts a stream of byte chunks into numbered lines and hands each to the derived reader through
 * onLine(). A line that spans chunks gathers in partial_, while one that lies whole in a chunk is
 * passed on without a copy. Once a line exceeds the limit, skipping_ discards its bytes up to the
 * next line feed.
 */
#include "logs/line_reader.h"

#include <cstring>

namespace ov::logs {

namespace {

// Room beyond the statement limit for what a line carries besides the
// statement (a PostgreSQL line prefix, a CSV row's other fields).
constexpr size_t kLineSlack = 64 * 1024;

}  // namespace

LineReader::LineReader(const ReaderSettings& settings)
    : Reader(settings), maxLineBytes_(settings.maxStatementBytes + kLineSlack) {}

void LineReader::deliver(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  onLine(line, lines_);
}

void LineReader::lose() {
  // The line feed has not been counted yet, so the current line is lines_ + 1.
  report(lines_ + 1, "line longer than " + std::to_string(maxLineBytes_) + " bytes, skipped");
  onLineLost(lines_ + 1);
  partial_.clear();
  skipping_ = true;
}

void LineReader::consume(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
    const size_t end = lf == nullptr ? bytes.size() : static_cast<size_t>(lf - bytes.data());
    const std::string_view piece = bytes.substr(0, end);
    if (!skipping_ && partial_.size() + piece.size() > maxLineBytes_) lose();
    if (lf == nullptr) {
      if (!skipping_) partial_.append(piece);
      return;
    }
    // Counted before deliver(), which passes lines_ on as the line's number; skipped lines count
    // too, so later numbers stay right.
    ++lines_;
    if (skipping_) {
      skipping_ = false;
    } else if (partial_.empty()) {
      deliver(piece);
    } else {
      partial_.append(piece);
      deliver(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

void LineReader::onEnd() {
  if (!skipping_ && !partial_.empty()) {
    ++lines_;
    deliver(partial_);
    partial_.clear();
  }
  skipping_ = false;
  onLinesEnd();
}

}  // namespace ov::logs
