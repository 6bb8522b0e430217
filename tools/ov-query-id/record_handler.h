#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/engine.h"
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

  // After Failed: what failed ("unable to split fields", "failed to digest
  // query") and the error's message.
  const char* failure() const { return failure_; }
  std::string_view detail() const { return detail_; }

 private:
  const ToolSettings& settings_;
  engine::Digester digester_;
  const char* failure_ = "";
  std::string detail_;
};

}  // namespace ov::tool
