#pragma once

#include <string>

#include "config/config.h"

namespace ov::tool {

// The manual page (roff) of the tool, with the options taken from the
// registry of cfg: public options first, then the hidden ones.
std::string manPage(const config::Config& cfg);

// Text escaped for roff: backslashes, hyphens and a leading dot or quote.
std::string roffEscape(const std::string& text);

}  // namespace ov::tool
