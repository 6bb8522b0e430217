#include "digest/mysql/mysql.h"

#include "digest/flags.h"

namespace ov::digest::mysql {

DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters) {
  return Digest(query, flags | FlagDialectMySQL, delimiters);
}

DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws) {
  return Digest(query, flags | FlagDialectMySQL, delimiters, ws);
}

}  // namespace ov::digest::mysql
