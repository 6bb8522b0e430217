#include "digest/redis/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::redis {
namespace {

TEST(RedisCommandTable, HoldsExactly154Commands) { EXPECT_EQ(commandTable().size(), 154u); }

struct EntryCase {
  std::string name;
  uint32_t minArgs;
  uint32_t maxArgs;
  std::vector<int> digest;
  std::vector<std::string> subCmds;  // empty: no subcommands
};

constexpr uint32_t kAny = kNoArgLimit;

// A sample from every row of the table, first and last names of long rows.
const std::vector<EntryCase> kEntries = {
    {"bgrewriteaof", 0, 0, {}, {}},      {"unwatch", 0, 0, {}, {}},
    {"ping", 0, 0, {}, {}},              {"info", 0, 1, {-1}, {}},
    {"shutdown", 0, 1, {-1}, {}},        {"punsubscribe", 0, kAny, {}, {}},
    {"sync", 0, kAny, {}, {}},           {"unsubscribe", 0, kAny, {0, 1, 2}, {}},
    {"auth", 1, 1, {}, {}},              {"select", 1, 1, {}, {}},
    {"decr", 1, 1, {-1}, {}},            {"get", 1, 1, {-1}, {}},
    {"zcard", 1, 1, {-1}, {}},           {"slowlog", 1, 2, {0}, {}},
    {"srandmember", 1, 2, {0}, {}},      {"bitcount", 1, 3, {0}, {}},
    {"scan", 1, 5, {1, 3}, {}},          {"psubscribe", 1, kAny, {}, {}},
    {"sort", 1, kAny, {0}, {}},          {"del", 1, kAny, {0, 1, 2}, {}},
    {"watch", 1, kAny, {0, 1, 2}, {}},   {"hexists", 2, 2, {-1}, {}},
    {"slaveof", 2, 2, {-1}, {}},         {"append", 2, 2, {0}, {}},
    {"zscore", 2, 2, {0}, {}},           {"bitpos", 2, 4, {-1}, {}},
    {"set", 2, 5, {0, 2, 4}, {}},        {"zscan", 2, 6, {0, 2, 4}, {}},
    {"eval", 2, kAny, {}, {}},           {"evalsha", 2, kAny, {0}, {}},
    {"zrem", 2, kAny, {0}, {}},          {"blpop", 2, kAny, {0, 1, 2}, {}},
    {"pfmerge", 2, kAny, {0, 1, 2}, {}}, {"sunionstore", 2, kAny, {0, 1, 2, 3}, {}},
    {"msetnx", 2, kAny, {0, 2, 4}, {}},  {"brpoplpush", 3, 3, {-1}, {}},
    {"hincrbyfloat", 3, 3, {-1}, {}},    {"getrange", 3, 3, {0}, {}},
    {"zremrangebyscore", 3, 3, {0}, {}}, {"smove", 3, 3, {0, 1}, {}},
    {"zrevrange", 3, 4, {0, 3}, {}},     {"zrevrangebylex", 3, 6, {0, 3}, {}},
    {"zrangebyscore", 3, 7, {0, 3, 4}, {}},
    {"zadd", 3, kAny, {0}, {}},          {"bitop", 3, kAny, {0, 1, 2, 3}, {}},
    {"hmset", 3, kAny, {0, 1, 3, 5}, {}},
    {"zunionstore", 3, kAny, {0, 2, 3}, {}},
    {"linsert", 4, 4, {0, 1, 2}, {}},    {"migrate", 5, 7, {-1}, {}},
    {"client", 0, kAny, {0}, {"getname", "kill", "list", "pause", "setname"}},
    {"cluster", 0, 0, {}, {"slots"}},
    {"command", 0, kAny, {}, {"count", "getkeys", "info", ""}},
    {"config", 0, kAny, {0}, {"get", "resetstat", "rewrite", "set"}},
    {"debug", 0, 1, {-1}, {"object", "segfault"}},
    {"object", 1, 1, {-1}, {"refcount", "encoding", "idletime"}},
    {"pubsub", 0, kAny, {}, {"channels", "numsub", "numpat"}},
    {"script", 0, kAny, {0}, {"exists", "flush", "kill", "load"}},
};

TEST(RedisCommandTable, EntriesMatchTheirRows) {
  for (const EntryCase& c : kEntries) {
    SCOPED_TRACE(c.name);
    const redisCmdType* cmd = findCommand(c.name);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->minArgs, c.minArgs);
    EXPECT_EQ(cmd->maxArgs, c.maxArgs);
    EXPECT_EQ(std::vector<int>(cmd->digest.begin(), cmd->digest.end()), c.digest);
    if (c.subCmds.empty()) {
      EXPECT_EQ(cmd->subCmd, nullptr);
      continue;
    }
    ASSERT_NE(cmd->subCmd, nullptr);
    EXPECT_EQ(cmd->subCmd->size(), c.subCmds.size());
    for (const std::string& sub : c.subCmds) {
      EXPECT_TRUE(hasSubCommand(*cmd, sub)) << sub;
      EXPECT_EQ(cmd->subCmd->at(sub), 1);
    }
  }
}

TEST(RedisCommandTable, UnknownAndUpperCaseNamesAreNotFound) {
  for (const char* name : {"GET", "Get", "", "foo", "getx", "ge", "client list", "hgetall "}) {
    EXPECT_EQ(findCommand(name), nullptr) << name;
  }
}

TEST(RedisCommandTable, OnlyCommandAcceptsAnyWordAsFirstArgument) {
  for (const auto& [name, cmd] : commandTable()) {
    EXPECT_EQ(hasSubCommand(cmd, ""), name == "command") << name;
  }
}

TEST(RedisCommandTable, KeptPositionsAreAscendingAndAllMarkerStandsAlone) {
  for (const auto& [name, cmd] : commandTable()) {
    SCOPED_TRACE(std::string(name));
    EXPECT_LE(cmd.minArgs, cmd.maxArgs);
    if (!cmd.digest.empty() && cmd.digest.front() == -1) {
      EXPECT_EQ(cmd.digest.size(), 1u);
      continue;
    }
    for (size_t i = 0; i < cmd.digest.size(); ++i) {
      EXPECT_GE(cmd.digest[i], 0);
      if (i > 0) {
        EXPECT_LT(cmd.digest[i - 1], cmd.digest[i]);
      }
    }
  }
}

}  // namespace
}  // namespace ov::redis
