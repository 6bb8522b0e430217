#pragma once

// The record loop's settings drawn from the first bytes of a fuzz input, so
// that the loop targets read them alike and keep their saved inputs valid.

#include <string>

#include "engine/engine.h"
#include "fuzz/fuzz_input.h"
#include "tools/ov-query-id/tool_settings.h"

namespace ov::fuzz {

inline tool::ToolSettings readLoopSettings(InputReader& in) {
  tool::ToolSettings settings;
  static const char* const kModes[] = {"mssql", "mysql", "pgsql", "redis"};
  engine::EngineConfig config;
  const uint8_t choice = in.byte();
  config.mode = kModes[choice % 4];
  settings.decimal = choice & 0x04;
  settings.showVerb = choice & 0x08;
  settings.showDigest = choice & 0x10;
  settings.showTags = choice & 0x20;
  settings.extraFields = (choice >> 6) % 3;
  settings.recordSep = in.byte();
  settings.fieldSep = in.byte();
  config.flags = in.word();
  // The redis mode takes no flag word: its lowest bit picks the command
  // table there instead.
  if (config.mode == "redis" && (config.flags & 1) != 0) config.redisCommands = redis::CommandSet::Current;
  config.settings.MaxDigestLength = 1 + 16 * in.byte();
  std::string error;
  settings.engine = engine::Engine::create(std::move(config), error);
  OV_FUZZ_CHECK(settings.engine != nullptr);
  return settings;
}

}  // namespace ov::fuzz
