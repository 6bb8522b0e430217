#include "tools/ov-query-id/record_handler.h"

#include "tools/ov-query-id/output.h"
#include "tools/ov-query-id/split_record.h"

namespace ov::tool {

RecordHandler::RecordHandler(const ToolSettings& settings) : settings_(settings), digester_(*settings.engine) {}

RecordHandler::Outcome RecordHandler::handle(std::span<char> record, std::string& out) {
  if (!record.empty() && static_cast<unsigned char>(record.back()) == settings_.recordSep) {
    record = record.first(record.size() - 1);
  }
  if (record.empty()) return Outcome::Skipped;

  SplitResult split = splitRecord(record, settings_.extraFields, settings_.fieldSep);
  if (split.error) {
    failure_ = "unable to split fields";
    detail_ = split.error->message();
    return Outcome::Failed;
  }
  if (!digester_.digest(split.parts.query, detail_)) {
    failure_ = "failed to digest query";
    return Outcome::Failed;
  }
  const engine::DigestOutput& result = digester_.result();
  appendOutputLine(out, settings_,
                   {split.parts.passThrough, digester_.id(), result.verb, result.digest, &result.tags});
  return Outcome::Line;
}

}  // namespace ov::tool
