/*
 * Adds FlagDialectMSSQL to the caller's flags and forwards everything else unchanged to the
 * matching Digest overload.
 */
#include "digest/mssql/mssql.h"

#include "digest/flags.h"

namespace ov::digest::mssql {

DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters,
                          const EngineSettings& settings) {
  // OR keeps the caller's other bits, and passing the dialect bit already set changes nothing.
  return Digest(query, flags | FlagDialectMSSQL, delimiters, settings);
}

// The caller owns ws, which must outlive the call.
DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws,
                          const EngineSettings& settings) {
  return Digest(query, flags | FlagDialectMSSQL, delimiters, ws, settings);
}

// Returns nothing; Digest gets the caller's own result object.
void CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws,
                  const EngineSettings& settings, DigestResult& result) {
  Digest(query, flags | FlagDialectMSSQL, delimiters, ws, settings, result);
}

}  // namespace ov::digest::mssql
