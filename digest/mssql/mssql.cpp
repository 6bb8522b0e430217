#include "digest/mssql/mssql.h"

#include "digest/flags.h"

namespace ov::digest::mssql {

DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters) {
  return Digest(query, flags | FlagDialectMSSQL, delimiters);
}

}  // namespace ov::digest::mssql
