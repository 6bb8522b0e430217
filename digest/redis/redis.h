#pragma once

#include <string>
#include <string_view>

#include "digest/redis/command_table.h"

namespace ov::redis {

// Digests one Redis command line: command holds the lower-cased command name
// and digest the reduced command line, both empty for blank input or an
// unknown command. The output strings are cleared and refilled, so callers
// that reuse them allocate nothing once their capacity suffices.
// Uses the classic command table.
void Digest(std::string_view text, std::string& command, std::string& digest);
// The same with the given command table.
void Digest(std::string_view text, std::string& command, std::string& digest, const redisCmdMapType& table);

}  // namespace ov::redis
