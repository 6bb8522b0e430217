/*
 * Splits a byte stream that may arrive in pieces of any size into rows of comma-separated fields.
 * A state machine keeps its place between calls of consume, gathers one row's bytes and field
 * ends, and hands the row to onRow at its line feed. A bad row is reported once, then followed
 * under the same quote rules without being kept, so that its real end is found.
 */
#include "logs/csv_reader.h"

namespace ov::logs {

namespace {

constexpr size_t kRowSlack = 64 * 1024;

}  // namespace

CsvReader::CsvReader(const ReaderSettings& settings)
    : Reader(settings), maxRowBytes_(settings.maxStatementBytes + kRowSlack) {}

void CsvReader::rowProblem(std::string message) {
  if (rowBad_) return;
  rowBad_ = true;
  report(rowLine_, std::move(message));
  row_.text_.clear();
  row_.ends_.clear();
}

void CsvReader::addByte(char c) {
  if (rowBad_) return;
  if (row_.text_.size() >= maxRowBytes_) {
    rowProblem("row longer than " + std::to_string(maxRowBytes_) + " bytes, skipped");
    return;
  }
  row_.text_.push_back(c);
}

void CsvReader::endField() {
  if (!rowBad_) row_.ends_.push_back(row_.text_.size());
  state_ = State::FieldStart;
}

void CsvReader::endRow() {
  // An empty line yields one empty field, and so does a line of just two quotes; neither reaches
  // onRow.
  const bool blank = row_.ends_.size() == 1 && row_.text_.empty();
  if (!rowBad_ && !blank) onRow(row_, rowLine_);
  row_.text_.clear();
  row_.ends_.clear();
  rowBad_ = false;
  rowStarted_ = false;
  state_ = State::FieldStart;
}

void CsvReader::consume(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (!rowStarted_) {
      rowStarted_ = true;
      rowLine_ = lines_ + 1;
    }
    if (c == '\n') ++lines_;
    switch (state_) {
      case State::Quoted:
        if (c == '"') {
          state_ = State::QuoteSeen;
        } else {
          addByte(c);
        }
        continue;
      case State::QuoteSeen:
        if (c == '"') {  // a doubled quote stands for one
          addByte(c);
          state_ = State::Quoted;
          continue;
        }
        state_ = State::AfterQuote;
        break;
      case State::FieldStart:
        if (c == '"') {
          state_ = State::Quoted;
          continue;
        }
        state_ = State::Unquoted;
        break;
      case State::Unquoted:
      case State::AfterQuote:
        break;
    }
    // Outside quotes.
    if (c == ',') {
      endField();
    } else if (c == '\n') {
      // Only the current field's carriage return is dropped: in "a\r,\n" the last field is empty,
      // ends_.back() is 2 like the size, and the first field keeps its own.
      if (state_ == State::Unquoted && !rowBad_ && !row_.text_.empty() && row_.text_.back() == '\r' &&
          (row_.ends_.empty() || row_.ends_.back() < row_.text_.size()))
        row_.text_.pop_back();
      endField();
      endRow();
    } else if (state_ == State::AfterQuote) {
      if (c != '\r') rowProblem("text after a closing quote, row skipped");
    } else {
      addByte(c);
    }
  }
}

void CsvReader::onEnd() {
  // After a final line feed no row is open; without one the last row is completed here.
  if (rowStarted_) {
    if (state_ == State::Quoted) {
      rowProblem("the input ends inside a quoted field, row skipped");
    } else {
      endField();
    }
    endRow();
  }
}

}  // namespace ov::logs
