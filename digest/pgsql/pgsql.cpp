/*
 * Forwards both CustomDigest overloads to Digest with the PostgreSQL dialect bit ORed into flags,
 * leaving the caller's other flags as they are.
 */
#include "digest/pgsql/pgsql.h"

#include "digest/flags.h"

namespace ov::digest::pgsql {

DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters) {
  return Digest(query, flags | FlagDialectPgSQL, delimiters);
}

DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws) {
  return Digest(query, flags | FlagDialectPgSQL, delimiters, ws);
}

}  // namespace ov::digest::pgsql
