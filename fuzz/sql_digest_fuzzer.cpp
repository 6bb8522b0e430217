// The SQL digest in every dialect, with the flag word and the engine
// settings taken from the input, checked against the digest's invariants.

#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "digest/digest.h"
#include "digest/flags.h"
#include "digest/mssql/mssql.h"
#include "digest/mysql/mysql.h"
#include "digest/pgsql/pgsql.h"
#include "digest/scan_level.h"
#include "digest/settings.h"
#include "digest/workspace.h"
#include "fuzz/fuzz_input.h"

namespace {

using ov::digest::DigestResult;
using ov::digest::EngineSettings;

// Fills the settings from the input.
void drawSettings(ov::fuzz::InputReader& in, EngineSettings& s, std::string& delimiters) {
  const uint8_t length = in.byte();
  s.MaxDigestLength = length < 200 ? length : length < 250 ? 65000 : 2147483583;
  const uint8_t present = in.byte();
  ov::digest::TextList triggers;
  for (int i = 0; i < 2; ++i) {
    if (present & 0x01) s.CollapsePrefixes.push_back(in.text(8));
    if (present & 0x02) s.StopWords.push_back(in.text(12));
    if (present & 0x04) triggers.push_back(in.text(12));
  }
  s.SetDigestFlagTriggers(present & 0x04 ? in.word() : 0, triggers);
  s.SetPreserveLiteralRegexp(present & 0x08 ? in.text(16) : "");
  if (present & 0x10) s.SetColumnStripRegexp(in.text(16));
  if (present & 0x20) s.SetTablesStripRegexp(in.text(16));
  if (present & 0x40) s.SetWhereClauseStripRegexp(in.text(16));
  delimiters.clear();
  if (present & 0x80) {
    s.DigestOutputLimit = in.byte();
    delimiters = in.text(4);
  }
}

struct Run {
  std::unique_ptr<char[]> buffer;  // exactly the query's size, so overruns show
  DigestResult result;
};

// Through the entry points that take a Workspace: ws when given (kept across
// inputs), else a fresh one, which is what the plain entry points use.
Run digestCopy(const EngineSettings& settings, std::string_view query, uint8_t dialect, uint32_t flags,
               std::string_view delims, ov::digest::Workspace* ws = nullptr) {
  Run run{std::make_unique<char[]>(query.size()), {}};
  if (!query.empty()) std::memcpy(run.buffer.get(), query.data(), query.size());
  std::span<char> buf(run.buffer.get(), query.size());
  ov::digest::Workspace fresh;
  ov::digest::Workspace& w = ws != nullptr ? *ws : fresh;
  switch (dialect % 4) {
    case 0: ov::digest::mysql::CustomDigest(buf, flags, delims, w, settings, run.result); break;
    case 1: ov::digest::pgsql::CustomDigest(buf, flags, delims, w, settings, run.result); break;
    case 2: ov::digest::mssql::CustomDigest(buf, flags, delims, w, settings, run.result); break;
    default: ov::digest::Digest(buf, flags, delims, w, settings, run.result); break;
  }
  return run;
}

void checkResult(const DigestResult& r, size_t queryLength) {
  OV_FUZZ_CHECK(r.digest.size() <= queryLength + 1);
  for (char c : r.digest) OV_FUZZ_CHECK(static_cast<unsigned char>(c) <= 126);
  for (char c : r.verb) OV_FUZZ_CHECK((c >= 'a' && c <= 'z') || c == '_');
  for (const auto& tag : r.tags) OV_FUZZ_CHECK(!tag.Name.empty() && !tag.Value.empty());
}

bool sameResult(const DigestResult& a, const DigestResult& b) {
  return a.digest == b.digest && a.verb == b.verb && a.tags == b.tags;
}

// The scan levels this processor runs: each must give the same digest.
constexpr ov::digest::ScanLevel kLevels[] = {ov::digest::ScanLevel::Scalar, ov::digest::ScanLevel::Sse2,
                                             ov::digest::ScanLevel::Avx2};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::InputReader in(data, size);
  const uint8_t dialect = in.byte();
  const uint32_t flags = in.word();
  std::string delimiters;
  EngineSettings settings;
  drawSettings(in, settings, delimiters);
  const std::string query(in.rest());

  const Run first = digestCopy(settings, query, dialect, flags, delimiters);
  checkResult(first.result, query.size());
  // The second digest reuses one Workspace across all inputs, as the tool
  // does across records: nothing may carry over from earlier inputs.
  static ov::digest::Workspace workspace;
  const Run second = digestCopy(settings, query, dialect, flags, delimiters, &workspace);
  OV_FUZZ_CHECK(sameResult(first.result, second.result));
  OV_FUZZ_CHECK(first.result.truncated == second.result.truncated);

  // Every scan level gives the same result, byte for byte: the runs it
  // measures a block at a time end where the byte-at-a-time scan ends them.
  for (const ov::digest::ScanLevel level : kLevels) {
    if (ov::digest::usableScanLevel(level) != level) continue;
    ov::digest::Workspace atLevel;
    atLevel.useScanLevel(level);
    const Run run = digestCopy(settings, query, dialect, flags, delimiters, &atLevel);
    OV_FUZZ_CHECK(sameResult(first.result, run.result));
    OV_FUZZ_CHECK(first.result.truncated == run.result.truncated);
    OV_FUZZ_CHECK(first.result.comments == run.result.comments);
  }

  // Bytes past the read margin must not matter.
  const int64_t margin = settings.MaxDigestLength + 63;
  // The length limit is fixed before trigger flags apply, so only the
  // caller's flag word can lift it.
  if (!(flags & ov::digest::FlagNoLengthLimit) && static_cast<int64_t>(query.size()) > margin) {
    std::string changed = query;
    for (size_t i = static_cast<size_t>(margin); i < changed.size(); ++i) changed[i] = "'(/*\\"[i % 5];
    const Run third = digestCopy(settings, changed, dialect, flags, delimiters);
    OV_FUZZ_CHECK(third.result.digest == first.result.digest && third.result.tags == first.result.tags);
  }
  return 0;
}
