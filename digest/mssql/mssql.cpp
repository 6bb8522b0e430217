#include "digest/mssql/mssql.h"

#include "digest/flags.h"

namespace ov::digest::mssql {

DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters) {
  return Digest(query, flags | FlagDialectMSSQL, delimiters);
}

DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws) {
  return Digest(query, flags | FlagDialectMSSQL, delimiters, ws);
}

}  // namespace ov::digest::mssql
