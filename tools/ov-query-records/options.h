#pragma once

// The converter's options: those of the log readers and its own, with
// their declarations, and the settings of a run.

#include <chrono>
#include <map>
#include <string>

#include "config/config.h"
#include "logs/options.h"
#include "logs/reader.h"

namespace ov::records {

struct RecordsOptions : logs::LogOptions {
  bool license = false;
  config::Duration flushAfter = std::chrono::milliseconds(200);
};

// Every option of the converter by name.
std::map<std::string, config::Option> recordsDeclarations(RecordsOptions& o);

// Registers declarations (which must outlive cfg's use of them) with cfg.
void addDeclarations(config::Config& cfg, std::map<std::string, config::Option>& declarations);

// Presets the converter's identity on cfg and initialises it.
void initRecordsConfig(config::Config& cfg);

// What a run needs, filled once at start-up.
struct RecordsSettings {
  std::string format;
  logs::ReaderSettings reader;
  // Input that pauses this long (a live log) has its complete entries written.
  std::chrono::milliseconds flushAfter{200};
};

}  // namespace ov::records
