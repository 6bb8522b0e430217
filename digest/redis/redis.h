#pragma once

#include <string>
#include <string_view>

namespace ov::redis {

// Digests one Redis command line: command holds the lower-cased command name
// and digest the reduced command line, both empty for blank input or an
// unknown command. The output strings are cleared and refilled, so callers
// that reuse them allocate nothing once their capacity suffices.
void Digest(std::string_view text, std::string& command, std::string& digest);

}  // namespace ov::redis
