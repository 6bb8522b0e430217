#include "tools/ov-query-id/record_handler.h"

#include <exception>

#include "tools/ov-query-id/output.h"
#include "tools/ov-query-id/split_record.h"

namespace ov::tool {

RecordHandler::RecordHandler(const ToolSettings& settings)
    : settings_(settings), digest_(findDigestor(settings.mode)) {}

std::string RecordHandler::setupError() const {
  if (digest_ == nullptr) return "no digestor for mode \"" + settings_.mode + "\"";
  if (!hasher_.ok()) return "unable to set up MD5";
  return {};
}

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
  uint64_t id = 0;
  bool ok = applyDigest(digest_, split.parts.query, settings_.digestFlags, result_, detail_);
  if (ok) {
    try {
      id = hasher_(result_.digest);
    } catch (const std::exception& e) {
      detail_.assign("panic detected: ").append(e.what());
      ok = false;
    }
  }
  if (!ok) {
    failure_ = "failed to digest query";
    return Outcome::Failed;
  }
  appendOutputLine(out, settings_,
                   {split.parts.passThrough, id, result_.verb, result_.digest, &result_.tags});
  return Outcome::Line;
}

}  // namespace ov::tool
