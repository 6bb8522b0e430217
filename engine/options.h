#pragma once

// The options of a digest engine: the mode and the digest options, the
// variables that hold their values, their declarations (name, usage text,
// hidden mark) and what they mean for the digest (the flag word and the
// length limit). Where the values come from (command line, environment,
// files, parameter store) is the front-end's business.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "config/kinds.h"
#include "config/option.h"

namespace ov::engine {

struct EngineOptions {
  EngineOptions();

  // Shown in the tool's usage.
  std::unique_ptr<config::StringChoose> mode;
  // The Redis command table; its choices are the values of
  // ov::redis::CommandSet.
  std::unique_ptr<config::StringChoose> redisCommands;

  // The digest options, all hidden.
  std::unique_ptr<config::StringChoose> collapseSelectTables;
  std::string collapseTablesRegexpSelect;
  std::string collapseWhereCondRegexp;
  std::unique_ptr<config::StringChoose> collapseWhereConditions;
  config::StringSlice digestFlagTriggers;
  bool digestHexInObjectNames = true;
  config::StringSlice digestPfxCollapse{{"temp_", "tmp_"}};
  std::string digestProtectRegexp;
  config::StringSlice digestStopwords;
  std::unique_ptr<config::StringChoose> digestTags;
  int64_t maxDigestLength = 2048;
  std::unique_ptr<config::StringChoose> stripCase;
  std::string stripColumnsRegexp;
  std::string stripColumnsRegexpInsert;
  std::string stripColumnsRegexpSelect;
  std::string stripColumnsRegexpUpdate;
  std::unique_ptr<config::StringChoose> stripInsertColumns;
  std::unique_ptr<config::StringChoose> stripSelectColumns;
  std::unique_ptr<config::StringChoose> stripUpdateColumns;
  std::unique_ptr<config::StringChoose> triggerFlags;
  std::unique_ptr<config::StringChoose> truncateMultiStatements;
};

// Option records that back one Options map while it is registered.
struct Declarations {
  std::map<std::string, config::Option> items;

  config::Options options() {
    config::Options out;
    for (auto& [name, option] : items) out[name] = &option;
    return out;
  }
};

// The 21 digest options, every one hidden.
Declarations digestDeclarations(EngineOptions& o);
// The mode option.
config::Option modeDeclaration(EngineOptions& o);
// The option that chooses the Redis command table.
config::Option redisCommandsDeclaration(EngineOptions& o);

// The largest digest length the engine allows; out-of-range values become it.
inline constexpr int64_t kMaxDigestLengthCap = 65000;

// max-digest-length clamped to 1..65000 (0, negatives and larger values
// give 65000).
int64_t clampDigestLength(int64_t v);

// The digest flag word of the options.
uint32_t digestFlagWord(const EngineOptions& opts);

}  // namespace ov::engine
