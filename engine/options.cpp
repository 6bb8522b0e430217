/*
 * Turns the digest settings into option declarations and then into the flag word that holds the
 * chosen rules. Constructing EngineOptions gives each choice setting its table of strings and
 * numbers and its default; the declaration functions then expose those same members to an option
 * parser. Once the options have been set, digestFlagWord ORs the chosen numbers together, and
 * clampDigestLength bounds a length separately. Because the declarations are built from pointers
 * to members of one EngineOptions, that object must stay in place while they are in use.
 */
#include "engine/options.h"

#include "digest/flags.h"
#include "digest/redis/command_table.h"

namespace ov::engine {

namespace {

using config::NewStringChooseMap;
using namespace ov::digest;

// The choices of a rule that is off, always on or on only for over-long
// queries.
std::unique_ptr<config::StringChoose> ruleChoice(int64_t always, int64_t onTruncate = -1) {
  // The number stored beside each string is the flag itself, so reading the chosen value needs no
  // further translation, and "false" adds no bits.
  std::map<std::string, int64_t> choices{{"false", 0}, {"always", always}};
  // The default of -1 marks a rule without an over-long variant: stripCase, for example, gets only
  // "false" and "always". A flag passed here must therefore not be negative, or its choice would
  // be dropped.
  if (onTruncate >= 0) choices.emplace("on-truncate", onTruncate);
  return NewStringChooseMap(std::move(choices), "false");
}

// Shared by the whole digest table, so that its entries differ from mode and the Redis command
// table in the third field, which is true here and false there.
config::Option hidden(const char* usage, config::VarPtr var) {
  return config::Option{usage, std::move(var), true, false};
}

}  // namespace

config::Option modeDeclaration(EngineOptions& o) {
  return config::Option{"Digest mode: mssql (default), mysql, pgsql, redis", o.mode.get(), false, false};
}

config::Option redisCommandsDeclaration(EngineOptions& o) {
  return config::Option{
      "Redis command table: classic (default, 154 commands), current (adds those of Redis 8 and Valkey 8)",
      o.redisCommands.get(), false, false};
}

// Where a choice stands for several rules, its number is the OR of their flags: "both" for
// digestTags joins the name and value bits. Each default must be a key of its own map. The rule
// defaults are all zero, but triggerFlags starts at "collapse-columns", which is not, so its value
// has to be kept apart from the flags that apply to every query.
EngineOptions::EngineOptions()
    : mode(NewStringChooseMap({{"mssql", 0}, {"mysql", 1}, {"pgsql", 2}, {"redis", 3}}, "mssql")),
      redisCommands(NewStringChooseMap({{"classic", static_cast<int64_t>(ov::redis::CommandSet::Classic)},
                                        {"current", static_cast<int64_t>(ov::redis::CommandSet::Current)}},
                                       "classic")),
      collapseSelectTables(ruleChoice(FlagCollapseSelectTables, FlagCollapseSelectTablesOnTruncate)),
      collapseWhereConditions(
          ruleChoice(FlagCollapseWhereConditions, FlagCollapseWhereConditionsOnTruncate)),
      digestTags(NewStringChooseMap({{"no", 0},
                                     {"name", FlagDigestTagNames},
                                     {"value", FlagDigestTagValues},
                                     {"both", FlagDigestTagNames | FlagDigestTagValues}},
                                    "no")),
      stripCase(ruleChoice(FlagStripCase)),
      stripInsertColumns(ruleChoice(FlagStripInsertColumns)),
      stripSelectColumns(ruleChoice(FlagStripSelectColumns, FlagStripSelectColumnsOnTruncate)),
      stripUpdateColumns(ruleChoice(FlagStripUpdateColumns, FlagStripUpdateColumnsOnTruncate)),
      triggerFlags(NewStringChooseMap(
          {{"collapse-columns", FlagStripSelectColumns | FlagStripUpdateColumns | FlagStripInsertColumns},
           {"collapse-tables", FlagCollapseSelectTables},
           {"both", FlagStripSelectColumns | FlagStripUpdateColumns | FlagStripInsertColumns |
                        FlagCollapseSelectTables}},
          "collapse-columns")),
      truncateMultiStatements(ruleChoice(FlagTruncateMultiStatements)) {}

// Choice settings are passed as the object their smart pointer owns, plain ones as the address of
// the member. Replacing one of those smart pointers after this call would leave its declaration
// pointing at the old object.
Declarations digestDeclarations(EngineOptions& o) {
  Declarations d;
  auto& m = d.items;
  m["collapse-select-tables"] = hidden(
      "When digesting, collapse tables referenced in SELECT statements [SELECT..FROM]",
      o.collapseSelectTables.get());
  m["collapse-tables-regexp-select"] = hidden(
      "When digesting, collapse tables from SELECT when query matches regexp",
      &o.collapseTablesRegexpSelect);
  m["collapse-where-cond-regexp"] = hidden(
      "When digesting, collapse the conditions referenced in the WHERE clause when query matches "
      "regexp",
      &o.collapseWhereCondRegexp);
  m["collapse-where-conditions"] = hidden(
      "When digesting, collapse the conditions referenced in the WHERE clause of statements",
      o.collapseWhereConditions.get());
  m["digest-flag-triggers"] = hidden(
      "A comma-delimited list of strings to search for when digesting queries. If a match is "
      "found, apply the flags specified by the --trigger-flags option.",
      &o.digestFlagTriggers);
  m["digest-hex-in-object-names"] = hidden(
      "Digest hex values in object names (disabling only supported in SQL dbs)",
      &o.digestHexInObjectNames);
  m["digest-pfx-collapse"] = hidden(
      "List of comma separated prefixes that trigger aggresive digesting of the rest of the "
      "identifier",
      &o.digestPfxCollapse);
  m["digest-protect-regexp"] =
      hidden("When digesting, protect literals that match the regexp", &o.digestProtectRegexp);
  m["digest-stopwords"] =
      hidden("List of comma separated words that trigger digest truncation", &o.digestStopwords);
  m["digest-tags"] = hidden("Whether to digest tag components", o.digestTags.get());
  // The value is stored as given, so -1 stays -1 here; clampDigestLength is what maps it to the
  // cap.
  m["max-digest-length"] =
      hidden("Max length of query text to be digested (-1=infinite)", &o.maxDigestLength);
  m["strip-case"] = hidden("When digesting, remove CASE..END content", o.stripCase.get());
  m["strip-columns-regexp"] = hidden(
      "When digesting, strip columns from INSERT/SELECT/UPDATE when query matches regexp",
      &o.stripColumnsRegexp);
  m["strip-columns-regexp-insert"] = hidden(
      "When digesting, strip columns from INSERT when query matches regexp",
      &o.stripColumnsRegexpInsert);
  m["strip-columns-regexp-select"] = hidden(
      "When digesting, strip columns from SELECT when query matches regexp",
      &o.stripColumnsRegexpSelect);
  m["strip-columns-regexp-update"] = hidden(
      "When digesting, strip columns from UPDATE when query matches regexp",
      &o.stripColumnsRegexpUpdate);
  m["strip-insert-columns"] =
      hidden("When digesting, strip columns from INSERT", o.stripInsertColumns.get());
  m["strip-select-columns"] = hidden("When digesting, strip columns from SELECT [SELECT..FROM]",
                                     o.stripSelectColumns.get());
  m["strip-update-columns"] = hidden("When digesting, strip columns from UPDATE [SET..WHERE]",
                                     o.stripUpdateColumns.get());
  m["trigger-flags"] = hidden(
      "Specify whether to collapse columns, tables, or both when a digest trigger is matched.",
      o.triggerFlags.get());
  m["truncate-multi-statements"] =
      hidden("When digesting, keep only the first statement", o.truncateMultiStatements.get());
  return d;
}

// Subtracting one after the cast makes 0 wrap to 2^64 - 1 and -1 to 2^64 - 2, both above the
// limit, so both return the cap. 1 becomes 0 and is kept, and the cap itself becomes cap - 1,
// which is equal to the limit and also kept.
int64_t clampDigestLength(int64_t v) {
  // One unsigned comparison covers 0, the negatives and the values above
  // the cap.
  if (static_cast<uint64_t>(v) - 1 > static_cast<uint64_t>(kMaxDigestLengthCap - 1))
    return kMaxDigestLengthCap;
  return v;
}

// Reads the settings as they stand at the call, so a later change needs a new word. triggerFlags
// is left out on purpose: its default is nonzero and would strip columns from every query.
uint32_t digestFlagWord(const EngineOptions& o) {
  const config::StringChoose* rules[] = {
      o.collapseSelectTables.get(), o.collapseWhereConditions.get(), o.digestTags.get(),
      o.stripCase.get(),            o.stripInsertColumns.get(),      o.stripSelectColumns.get(),
      o.stripUpdateColumns.get(),   o.truncateMultiStatements.get(),
  };
  uint32_t flags = 0;
  // The choices are 64-bit but the word is 32-bit, so a new rule's flag must fit in the low 32
  // bits or the cast drops it.
  for (const config::StringChoose* rule : rules) flags |= static_cast<uint32_t>(rule->Int());
  // This setting works in reverse: the bit means keep, so it is set when digesting of hex values
  // is turned off.
  if (!o.digestHexInObjectNames) flags |= ov::digest::FlagKeepHexInObjectNames;
  return flags;
}

}  // namespace ov::engine
