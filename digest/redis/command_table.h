#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>

namespace ov::redis {

// maxArgs value meaning "no upper limit".
inline constexpr uint32_t kNoArgLimit = 0xFFFFFFFF;

// authOptionsFrom value of the commands that take no AUTH options.
inline constexpr uint32_t kNoAuthOptions = 0xFFFFFFFF;

// The subcommands a command distinguishes. Only the presence of a name
// matters (every entry holds 1); the empty name means that an unknown second
// word is taken as the first argument instead of being refused.
using redisSubcmdType = std::unordered_map<std::string_view, int>;

// One known command.
struct redisCmdType {
  const redisSubcmdType* subCmd = nullptr;  // null for commands without subcommands
  uint32_t minArgs = 0;                     // fewest arguments accepted
  uint32_t maxArgs = 0;                     // most arguments accepted; kNoArgLimit: unlimited
  // Positions (from 0) of the arguments the digest keeps, ascending. A list
  // starting with -1 keeps every argument; an empty list keeps none.
  std::span<const int> digest;
  // Position (from 0) of the first argument that may be an AUTH option
  // (AUTH password, AUTH2 username password); kNoAuthOptions for commands
  // without such options. The digest writes the words these options carry
  // as "?" even where it keeps every argument: a password must not end up
  // in a digest, nor give one query ID per password.
  uint32_t authOptionsFrom = kNoAuthOptions;
};

// Command name (lower-case) to its record.
using redisCmdMapType = std::unordered_map<std::string_view, redisCmdType>;

// The command table, built on first use and read-only afterwards.
const redisCmdMapType& commandTable();

// Looks up a lower-case command name; null when the command is unknown.
const redisCmdType* findCommand(std::string_view name);

// Whether the command distinguishes the given lower-case subcommand name.
bool hasSubCommand(const redisCmdType& cmd, std::string_view name);

}  // namespace ov::redis
