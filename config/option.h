#pragma once

// An option as a program declares it: its usage text, the variable that
// holds its value, and whether listings hide it or its value.

#include <map>
#include <string>

#include "config/value.h"

namespace ov::config {

// One declared option.
struct Option {
  std::string Usage;
  ::ov::config::VarPtr VarPtr;
  bool Hidden = false;
  bool Sensitive = false;
};

// A batch of declarations by option name.
using Options = std::map<std::string, Option*>;

}  // namespace ov::config
