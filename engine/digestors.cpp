#include "engine/digestors.h"

#include <exception>
#include <utility>

#include "digest/mssql/mssql.h"
#include "digest/mysql/mysql.h"
#include "digest/pgsql/pgsql.h"
#include "digest/redis/redis.h"

namespace ov::engine {
namespace {

using ov::digest::EngineSettings;

// Redis: the digest is built beside the query, as it may be longer. The
// SQL settings do not apply to command lines.
template <ov::redis::CommandSet set>
void redisDigestor(const EngineSettings&, std::span<char> query, uint32_t, DigestOutput& out) {
  ov::redis::Digest(std::string_view(query.data(), query.size()), out.verb, out.scratch,
                    ov::redis::commandTable(set));
  out.digest = out.scratch;
  out.tags.clear();
  out.truncated = false;
  out.comments.clear();
}

// The SQL modes: CustomDigest digests the query in place into the output,
// whose digest is a view into the query, and whose verb, tags and comments
// keep their capacity from query to query.
template <auto CustomDigest>
void sqlDigestor(const EngineSettings& settings, std::span<char> query, uint32_t flags, DigestOutput& out) {
  CustomDigest(query, flags, std::string_view{}, out.workspace, settings, out);
}

// The SQL entry points that take a Workspace and a result to fill.
using SqlDigestFn = void (*)(std::span<char>, uint32_t, std::string_view, ov::digest::Workspace&,
                             const EngineSettings&, ov::digest::DigestResult&);

struct DigestorEntry {
  std::string_view mode;
  digestor fn;
};

const DigestorEntry kDigestors[] = {
    {"mssql", &sqlDigestor<static_cast<SqlDigestFn>(&ov::digest::mssql::CustomDigest)>},
    {"mysql", &sqlDigestor<static_cast<SqlDigestFn>(&ov::digest::mysql::CustomDigest)>},
    {"pgsql", &sqlDigestor<static_cast<SqlDigestFn>(&ov::digest::pgsql::CustomDigest)>},
    {"redis", &redisDigestor<ov::redis::CommandSet::Classic>},
};

}  // namespace

digestor findDigestor(std::string_view mode, ov::redis::CommandSet redisCommands) {
  if (mode == "redis" && redisCommands == ov::redis::CommandSet::Current) {
    return &redisDigestor<ov::redis::CommandSet::Current>;
  }
  for (const DigestorEntry& entry : kDigestors) {
    if (entry.mode == mode) return entry.fn;
  }
  return nullptr;
}

bool applyDigest(digestor fn, const EngineSettings& settings, std::span<char> query, uint32_t flags,
                 DigestOutput& out, std::string& error) {
  try {
    fn(settings, query, flags, out);
    return true;
  } catch (const std::exception& e) {
    error.assign("panic detected: ").append(e.what());
  } catch (...) {
    error.assign("panic detected: unknown fault");
  }
  out.clear();
  return false;
}

}  // namespace ov::engine
