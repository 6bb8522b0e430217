#pragma once

// The record loop's settings drawn from the first bytes of a fuzz input, so
// that the loop targets read them alike and keep their saved inputs valid.

#include "digest/settings.h"
#include "fuzz/fuzz_input.h"
#include "tools/ov-query-id/tool_settings.h"

namespace ov::fuzz {

inline tool::ToolSettings readLoopSettings(InputReader& in) {
  tool::ToolSettings settings;
  static const char* const kModes[] = {"mssql", "mysql", "pgsql", "redis"};
  const uint8_t choice = in.byte();
  settings.mode = kModes[choice % 4];
  settings.decimal = choice & 0x04;
  settings.showVerb = choice & 0x08;
  settings.showDigest = choice & 0x10;
  settings.showTags = choice & 0x20;
  settings.extraFields = (choice >> 6) % 3;
  settings.recordSep = in.byte();
  settings.fieldSep = in.byte();
  settings.digestFlags = in.word();
  digest::Settings().MaxDigestLength = 1 + 16 * in.byte();
  return settings;
}

}  // namespace ov::fuzz
