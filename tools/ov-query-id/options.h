#pragma once

// The tool's options: the variables that hold their values and their
// declarations (name, usage text, hidden mark).

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "config/config.h"

namespace ov::tool {

struct ToolOptions {
  ToolOptions();

  // Options of baseSetup.
  bool helpSecret = false;
  bool license = false;
  std::unique_ptr<config::StringChoose> mode;
  config::Byte recordSep{0x00};
  config::Byte fieldSep{0x09};
  uint64_t extraFields = 0;
  bool decimal = false;
  bool showDigest = false;
  bool showVerb = false;
  bool showTags = false;
  uint64_t threads = 1;

  // Digest options of setup, all hidden.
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

// The 21 digest options (every one hidden) and the eleven base options.
Declarations digestDeclarations(ToolOptions& o);
Declarations baseDeclarations(ToolOptions& o);

// Presets the tool's identity on cfg and initialises it.
void initToolConfig(config::Config& cfg);

}  // namespace ov::tool
