#pragma once

// The base of the readers of comma-separated values (RFC 4180): fields
// separated by commas, a field in double quotes may hold commas, line
// feeds and doubled quotes; a row ends at a line feed outside quotes (a
// carriage return before it dropped). Each row is handed on as soon as its
// line feed is read. A row longer than the statement limit (plus room for
// its other fields) is reported and skipped without being kept; so is a
// row with text after a closing quote, and a quoted field the input ends
// in. Blank lines are skipped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logs/reader.h"

namespace ov::logs {

// The fields of one row, valid during onRow.
class CsvRow {
 public:
  size_t size() const { return ends_.size(); }
  std::string_view operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }

 private:
  friend class CsvReader;
  std::string text_;          // the fields' bytes, one after the other
  std::vector<size_t> ends_;  // where each field ends in text_
};

class CsvReader : public Reader {
 protected:
  explicit CsvReader(const ReaderSettings& settings);

  // One complete row; line is where it starts.
  virtual void onRow(const CsvRow& row, uint64_t line) = 0;

 private:
  enum class State {
    FieldStart,   // at the start of a field
    Unquoted,     // in a field without quotes
    Quoted,       // inside quotes
    QuoteSeen,    // a quote inside quotes: doubled, or the closing one
    AfterQuote,   // after a closing quote, before the comma or line end
  };

  void consume(std::string_view bytes) final;
  void onEnd() final;
  void endField();
  void endRow();
  void addByte(char c);
  void rowProblem(std::string message);

  size_t maxRowBytes_;
  State state_ = State::FieldStart;
  CsvRow row_;
  uint64_t lines_ = 0;     // line feeds read so far
  uint64_t rowLine_ = 1;   // where the current row starts
  bool rowStarted_ = false;
  bool rowBad_ = false;    // reported; skipped at its end
};

}  // namespace ov::logs
