/*
 * Forwards each CustomDigest overload to the Digest overload taking the same arguments, with the
 * MySQL dialect bit set. The bit is ORed in, so the caller's other flags pass through unchanged
 * and a bit already set makes no difference.
 */
#include "digest/mysql/mysql.h"

#include "digest/flags.h"

namespace ov::digest::mysql {

DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters,
                          const EngineSettings& settings) {
  return Digest(query, flags | FlagDialectMySQL, delimiters, settings);
}

DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws,
                          const EngineSettings& settings) {
  return Digest(query, flags | FlagDialectMySQL, delimiters, ws, settings);
}

void CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws,
                  const EngineSettings& settings, DigestResult& result) {
  Digest(query, flags | FlagDialectMySQL, delimiters, ws, settings, result);
}

}  // namespace ov::digest::mysql
