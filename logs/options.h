#pragma once

// The options of the log readers: the variables that hold their values,
// their declarations (name, usage text) and the reader settings they give.
// The converter registers them with its configuration; the Python module
// reads them from names and texts, checked as the converter checks them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/kinds.h"
#include "config/option.h"
#include "logs/reader.h"

namespace ov::logs {

struct LogOptions {
  LogOptions();

  int64_t maxStatementLength = int64_t{8} << 20;
  std::string logLinePrefix = "%m [%p] ";
  std::string queryField = "query";
  std::string timeField;
  std::string userField;
  std::string databaseField;
  std::string durationField;
  std::unique_ptr<config::StringChoose> durationUnit;
};

// The reader options by name.
std::map<std::string, config::Option> logDeclarations(LogOptions& o);

// The settings the options give; false with error set for values the
// readers cannot use.
bool settingsFromOptions(const LogOptions& o, ReaderSettings& settings, std::string& error);

// The settings of option names (without dashes) and their texts, each
// checked as on the converter's command line; false with error set to the
// converter's message.
bool settingsFromList(const std::vector<std::pair<std::string, std::string>>& options, ReaderSettings& settings,
                      std::string& error);

}  // namespace ov::logs
