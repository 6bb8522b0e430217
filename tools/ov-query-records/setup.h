#pragma once

// Start-up of the converter: registers its options, has every
// configuration source parsed, serves license, takes FORMAT from the first
// argument after the options and fills the settings of the run.

#include <span>
#include <string>

#include "config/config.h"
#include "tools/ov-query-records/options.h"

namespace ov::records {

// Returns the first error. files is set to the arguments after FORMAT.
config::Status setup(config::Config& cfg, RecordsOptions& opts, RecordsSettings& settings,
                     std::span<const std::string>& files);

}  // namespace ov::records
