#pragma once

#include <string>

#include "config/config.h"

namespace ov::records {

// The manual page (roff) of ov-query-records, its options taken from the
// registry of cfg.
std::string manPage(const config::Config& cfg);

}  // namespace ov::records
