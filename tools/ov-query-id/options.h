#pragma once

// The tool's options: the engine's (mode and the digest options) and those
// of the tool's own input and output, with their declarations.

#include <cstdint>

#include "config/config.h"
#include "engine/options.h"

namespace ov::tool {

using engine::Declarations;

struct ToolOptions : engine::EngineOptions {
  // Options of baseSetup (mode is the engine's).
  bool helpSecret = false;
  bool license = false;
  config::Byte recordSep{0x00};
  config::Byte fieldSep{0x09};
  uint64_t extraFields = 0;
  bool decimal = false;
  bool showDigest = false;
  bool showVerb = false;
  bool showTags = false;
  uint64_t threads = 1;
};

// The twelve base options: mode, redis-commands and those of the tool's
// input and output.
Declarations baseDeclarations(ToolOptions& o);

// Presets the tool's identity on cfg and initialises it.
void initToolConfig(config::Config& cfg);

}  // namespace ov::tool
