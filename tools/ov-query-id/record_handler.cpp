/*
 * Splits a record, digests its query and formats its line, either at once through handle() or in
 * batches through add() and finish(). Both paths share digestRecord(), which is handed the
 * Digester member to call, digest() or queue(). Queued digests and pending_ grow in step, so
 * finish() pairs each waiting line with its ID by index.
 */
#include "tools/ov-query-id/record_handler.h"

#include "tools/ov-query-id/output.h"

namespace ov::tool {

RecordHandler::RecordHandler(const ToolSettings& settings) : settings_(settings), digester_(*settings.engine) {
  pending_.reserve(kLinesPerBatch);
}

RecordHandler::Outcome RecordHandler::digestRecord(std::span<char> record, DigestCall digest,
                                                   SplitRecord& parts) {
  // The cast keeps a separator byte above 0x7f comparable where char is signed.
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
  if (!(digester_.*digest)(split.parts.query, detail_)) {
    failure_ = "failed to digest query";
    return Outcome::Failed;
  }
  parts = split.parts;
  return Outcome::Line;
}

RecordHandler::Outcome RecordHandler::handle(std::span<char> record, std::string& out) {
  SplitRecord parts;
  const Outcome outcome = digestRecord(record, &engine::Digester::digest, parts);
  if (outcome != Outcome::Line) return outcome;
  const engine::DigestOutput& result = digester_.result();
  appendOutputLine(out, settings_, {parts.passThrough, digester_.id(), result.verb, result.digest, &result.tags});
  return Outcome::Line;
}

RecordHandler::Outcome RecordHandler::add(std::span<char> record) {
  SplitRecord parts;
  const Outcome outcome = digestRecord(record, &engine::Digester::queue, parts);
  if (outcome != Outcome::Line) return outcome;
  // result() speaks of the record just queued, so its columns are formatted now and not in
  // finish().
  if (settings_.showVerb || settings_.showDigest || settings_.showTags) {
    const engine::DigestOutput& result = digester_.result();
    appendColumns(columns_, settings_, result.verb, result.digest, &result.tags);
  }
  // The end is kept as an offset because columns_ may move as it grows.
  pending_.push_back({parts.passThrough.data(), parts.passThrough.size(), columns_.size()});
  return Outcome::Line;
}

void RecordHandler::finish(std::string& out) {
  if (pending_.empty()) return;
  const std::span<const uint64_t> ids = digester_.hashQueue();
  const std::string_view columns = columns_;
  size_t from = 0;
  for (size_t k = 0; k < pending_.size(); ++k) {
    const Pending& p = pending_[k];
    // Ends of 5, 5 and 12 give the columns [0,5), [5,5) and [5,12).
    appendLine(out, settings_.decimal, {p.passThrough, p.passThroughSize}, ids[k],
               columns.substr(from, p.columnsEnd - from));
    from = p.columnsEnd;
  }
  // Both are cleared together, as the next offsets count from the start of an empty columns_.
  pending_.clear();
  columns_.clear();
}

}  // namespace ov::tool
