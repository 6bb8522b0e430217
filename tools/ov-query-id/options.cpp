/*
 * Builds the table that ties option names to usage texts and to the fields of a ToolOptions. The
 * entries are given the addresses of those fields, so the caller's ToolOptions has to outlive the
 * declarations and whatever they are registered with.
 */
#include "tools/ov-query-id/options.h"

namespace ov::tool {

namespace {

// Differs from shown in the first of the two flags alone; both leave the second one false.
config::Option hidden(const char* usage, config::VarPtr var) {
  return config::Option{usage, std::move(var), true, false};
}

config::Option shown(const char* usage, config::VarPtr var) {
  return config::Option{usage, std::move(var), false, false};
}

}  // namespace

Declarations baseDeclarations(ToolOptions& o) {
  Declarations d;
  auto& m = d.items;
  m["help-secret"] = hidden("Print all configuration options", &o.helpSecret);
  m["license"] = shown("Print the usage terms of this program", &o.license);
  // ToolOptions derives from EngineOptions, so o can be handed to the engine's own builders for
  // this entry and the next.
  m["mode"] = engine::modeDeclaration(o);
  m["redis-commands"] = engine::redisCommandsDeclaration(o);
  m["record-sep"] =
      shown("Record (query) separator; as char or base 2, 8, 10 or 16 integer", &o.recordSep);
  m["field-sep"] = shown("Field separator; used only when extra-fields > 0", &o.fieldSep);
  m["extra-fields"] = shown(
      "Number of fields to pass through; field-sep ignored after this many", &o.extraFields);
  m["decimal"] = shown("Print the resulting query ID in base 10, rather than base 16", &o.decimal);
  m["show-digest"] = shown("Whether to print the digested query", &o.showDigest);
  m["show-verb"] = shown("Whether to print the verb detected for the query", &o.showVerb);
  m["show-tags"] =
      shown("Whether to print tags detected for the query (when available)", &o.showTags);
  m["threads"] =
      shown("Number of threads digesting records; 0 = one per online CPU", &o.threads);
  return d;
}

}  // namespace ov::tool
