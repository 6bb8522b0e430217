#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>

namespace ov::redis {

// maxArgs value meaning "no upper limit".
inline constexpr uint32_t kNoArgLimit = 0xFFFFFFFF;

// The command tables a digest can use. Classic is the built-in table of 154
// commands that stored query IDs rest on; Current holds every classic row
// unchanged plus the commands and subcommands added to Redis and Valkey
// since. Switching changes the digest of exactly the command lines that
// classic does not know (its empty digest and its "unknown" subcommands).
enum class CommandSet : uint8_t { Classic = 0, Current = 1 };

// The subcommands a command distinguishes. Only the presence of a name
// matters (every entry holds 1); the empty name means that an unknown second
// word is taken as the first argument instead of being refused.
using redisSubcmdType = std::unordered_map<std::string_view, int>;

// An option word whose values follow it: count words after word.
struct OptionWord {
  std::string_view word;  // lower case; matched with A to Z taken as a to z
  uint32_t count;
};

// Option words whose values the digest writes as "?" even where it keeps
// every argument: a password, a user name or a client name must not end up
// in a digest, nor give one query ID per value. The words are looked for
// from position from on (the fixed arguments before it are not options).
struct ValueOptions {
  uint32_t from;
  std::span<const OptionWord> words;
};

// One known command, or one subcommand with bounds of its own.
struct redisCmdType {
  const redisSubcmdType* subCmd = nullptr;  // null for commands without subcommands
  uint32_t minArgs = 0;                     // fewest arguments accepted
  uint32_t maxArgs = 0;                     // most arguments accepted; kNoArgLimit: unlimited
  // Positions (from 0) of the arguments the digest keeps, ascending. A list
  // starting with -1 keeps every argument; an empty list keeps none.
  std::span<const int> digest;
  // Options whose values are written as "?"; null for commands without.
  const ValueOptions* valueOptions = nullptr;
  // Whether some of the subcommands have a record of their own, found under
  // "command subcommand" in the same table; their bounds and positions then
  // replace the command's. The classic table has none.
  bool subcommandRows = false;
};

// Command name (lower-case) to its record; a subcommand with a record of its
// own is found under the command name, a space and the subcommand name.
using redisCmdMapType = std::unordered_map<std::string_view, redisCmdType>;

// The classic command table, built on first use and read-only afterwards.
const redisCmdMapType& commandTable();
// The table of a command set, built on first use and read-only afterwards.
const redisCmdMapType& commandTable(CommandSet set);

// Looks up a lower-case command name in the classic table; null when the
// command is unknown.
const redisCmdType* findCommand(std::string_view name);
// The same in the given table.
const redisCmdType* findCommand(const redisCmdMapType& table, std::string_view name);

// Whether the command distinguishes the given lower-case subcommand name.
bool hasSubCommand(const redisCmdType& cmd, std::string_view name);

// One row of the tables as written in their source: a command (or
// "command subcommand") with its record and the sets that hold it. Rows
// come in the order of the source; the documentation is generated from
// them.
struct TableRow {
  std::string_view name;
  const redisCmdType* record;  // as found in the table of the row's first set
  bool classic;                // in the classic table (and so in every table)
};

// Calls visit for every row of the current table: the classic rows first,
// then the added ones.
void forEachRow(const std::function<void(const TableRow&)>& visit);

}  // namespace ov::redis
