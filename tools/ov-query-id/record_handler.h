#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "tools/ov-query-id/split_record.h"
#include "tools/ov-query-id/tool_settings.h"

namespace ov::tool {

// Turns one record into its output line. Holds everything a record needs
// that is worth keeping from record to record: the digester of the
// settings' engine, with its storage and result. One handler serves one
// thread.
class RecordHandler {
 public:
  // settings.engine must be set.
  explicit RecordHandler(const ToolSettings& settings);

  enum class Outcome { Skipped, Line, Failed };

  // Handles one record as read (its separator, if any, still on): an empty
  // record is skipped, a record that splits and digests has its line
  // appended to out, any other gives Failed with failure() and detail()
  // saying why. Nothing is appended on Skipped or Failed.
  Outcome handle(std::span<char> record, std::string& out);

  // The batch path, what the record loops use: add() handles a record as
  // handle() does, but its line waits in the handler, and finish() appends
  // the waiting lines in the order added, with the digests of all of them
  // hashed together. The bytes of an added record must stay as they are
  // until finish(). A record that is skipped or fails adds no line; the
  // caller writes the error line of a failed one after finish(), so that the
  // lines of the records before it come first.
  Outcome add(std::span<char> record);
  void finish(std::string& out);

  // Whether enough lines wait that finish() is due: more would hash no
  // faster, and the lines (with long columns, their bytes) would only wait
  // longer and take more memory.
  bool full() const { return pending_.size() >= kLinesPerBatch || columns_.size() >= kColumnBytes; }

  // After Failed: what failed ("unable to split fields", "failed to digest
  // query") and the error's message.
  const char* failure() const { return failure_; }
  std::string_view detail() const { return detail_; }

  static constexpr size_t kLinesPerBatch = 256;
  static constexpr size_t kColumnBytes = 64 * 1024;

 private:
  // How a record's query is digested: at once with its hash, or queued.
  using DigestCall = bool (engine::Digester::*)(std::span<char>, std::string&);

  // What handle() and add() share: the record separator taken off, an
  // empty record skipped, the fields split and the query digested, failure()
  // and detail() set on Failed; on Line, parts holds the split.
  Outcome digestRecord(std::span<char> record, DigestCall digest, SplitRecord& parts);

  // A line waiting for its ID: its pass-through bytes in the record, and
  // where its columns end in columns_ (they start where the line before
  // ends its own).
  struct Pending {
    const char* passThrough;
    size_t passThroughSize;
    size_t columnsEnd;
  };

  const ToolSettings& settings_;
  engine::Digester digester_;
  const char* failure_ = "";
  std::string detail_;
  std::vector<Pending> pending_;
  std::string columns_;
};

}  // namespace ov::tool
