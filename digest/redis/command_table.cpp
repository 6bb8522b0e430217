#include "digest/redis/command_table.h"

#include <initializer_list>

namespace ov::redis {
namespace {

constexpr int kAll[] = {-1};
constexpr int k0[] = {0};
constexpr int k1_3[] = {1, 3};
constexpr int k0_1[] = {0, 1};
constexpr int k0_3[] = {0, 3};
constexpr int k0_1_2[] = {0, 1, 2};
constexpr int k0_2_3[] = {0, 2, 3};
constexpr int k0_2_4[] = {0, 2, 4};
constexpr int k0_3_4[] = {0, 3, 4};
constexpr int k0_1_2_3[] = {0, 1, 2, 3};
constexpr int k0_1_3_5[] = {0, 1, 3, 5};
constexpr std::span<const int> kNone;

constexpr uint32_t kAny = kNoArgLimit;

// Commands sharing one row of bounds and kept positions.
struct Row {
  uint32_t minArgs;
  uint32_t maxArgs;
  std::span<const int> digest;
  std::initializer_list<std::string_view> names;
};

const std::initializer_list<Row> kPlainRows = {
    {0, 0, kNone,
     {"bgrewriteaof", "bgsave", "dbsize", "discard", "exec", "flushall", "flushdb", "lastsave",
      "monitor", "multi", "ping", "quit", "randomkey", "role", "save", "time", "unwatch"}},
    {0, 1, kAll, {"info", "shutdown"}},
    {0, kAny, kNone, {"punsubscribe", "sync"}},
    {0, kAny, k0_1_2, {"unsubscribe"}},
    {1, 1, kNone, {"auth", "echo", "keys", "select"}},
    {1, 1, kAll,
     {"decr", "dump", "exists", "get", "hgetall", "hkeys", "hlen", "hvals", "incr", "llen", "lpop",
      "persist", "pttl", "rpop", "scard", "smembers", "spop", "strlen", "ttl", "type", "zcard"}},
    {1, 2, k0, {"slowlog", "srandmember"}},
    {1, 3, k0, {"bitcount"}},
    {1, 5, k1_3, {"scan"}},
    {1, kAny, kNone, {"psubscribe"}},
    {1, kAny, k0, {"sort"}},
    {1, kAny, k0_1_2, {"del", "mget", "pfcount", "sdiff", "sinter", "subscribe", "sunion", "watch"}},
    {2, 2, kAll, {"hexists", "hget", "move", "rename", "renamenx", "rpoplpush", "slaveof"}},
    {2, 2, k0,
     {"append", "decrby", "expire", "expireat", "getbit", "getset", "incrby", "incrbyfloat",
      "lindex", "lpushx", "pexpire", "pexpireat", "publish", "rpushx", "setnx", "sismember",
      "zrank", "zrevrank", "zscore"}},
    {2, 4, kAll, {"bitpos"}},
    {2, 5, k0_2_4, {"set"}},
    {2, 6, k0_2_4, {"hscan", "sscan", "zscan"}},
    {2, kAny, kNone, {"eval"}},
    {2, kAny, k0, {"evalsha", "lpush", "pfadd", "rpush", "sadd", "srem", "zrem"}},
    {2, kAny, k0_1_2, {"blpop", "brpop", "hdel", "hmget", "pfmerge"}},
    {2, kAny, k0_1_2_3, {"sdiffstore", "sinterstore", "sunionstore"}},
    {2, kAny, k0_2_4, {"mset", "msetnx"}},
    {3, 3, kAll, {"brpoplpush", "hincrbyfloat"}},
    {3, 3, k0,
     {"getrange", "lrange", "lrem", "lset", "ltrim", "psetex", "restore", "setbit", "setex",
      "setrange", "substr", "zcount", "zincrby", "zlexcount", "zremrangebylex", "zremrangebyrank",
      "zremrangebyscore"}},
    {3, 3, k0_1, {"hincrby", "hset", "hsetnx", "smove"}},
    {3, 4, k0_3, {"zrange", "zrevrange"}},
    {3, 6, k0_3, {"zrangebylex", "zrevrangebylex"}},
    {3, 7, k0_3_4, {"zrangebyscore", "zrevrangebyscore"}},
    {3, kAny, k0, {"zadd"}},
    {3, kAny, k0_1_2_3, {"bitop"}},
    {3, kAny, k0_1_3_5, {"hmset"}},
    {3, kAny, k0_2_3, {"zinterstore", "zunionstore"}},
    {4, 4, k0_1_2, {"linsert"}},
    {5, 7, kAll, {"migrate"}},
};

// MIGRATE host port key db timeout [COPY] [REPLACE] [AUTH password |
// AUTH2 username password] [KEYS key...]: options follow the five fixed
// arguments.
constexpr std::string_view kMigrate = "migrate";
constexpr uint32_t kMigrateOptionsFrom = 5;

// Commands with subcommands: the bounds and positions apply to the words
// after a recognised subcommand, or after the command name otherwise.
struct SubRow {
  std::string_view name;
  redisSubcmdType subCmd;
  uint32_t minArgs;
  uint32_t maxArgs;
  std::span<const int> digest;
};

const SubRow& subRow(size_t i) {
  static const SubRow rows[] = {
      {"client", {{"getname", 1}, {"kill", 1}, {"list", 1}, {"pause", 1}, {"setname", 1}}, 0, kAny, k0},
      {"cluster", {{"slots", 1}}, 0, 0, kNone},
      {"command", {{"count", 1}, {"getkeys", 1}, {"info", 1}, {"", 1}}, 0, kAny, kNone},
      {"config", {{"get", 1}, {"resetstat", 1}, {"rewrite", 1}, {"set", 1}}, 0, kAny, k0},
      {"debug", {{"object", 1}, {"segfault", 1}}, 0, 1, kAll},
      {"object", {{"refcount", 1}, {"encoding", 1}, {"idletime", 1}}, 1, 1, kAll},
      {"pubsub", {{"channels", 1}, {"numsub", 1}, {"numpat", 1}}, 0, kAny, kNone},
      {"script", {{"exists", 1}, {"flush", 1}, {"kill", 1}, {"load", 1}}, 0, kAny, k0},
  };
  return rows[i];
}
constexpr size_t kSubRowCount = 8;

redisCmdMapType buildTable() {
  redisCmdMapType table;
  for (const Row& row : kPlainRows) {
    for (std::string_view name : row.names) {
      table.emplace(name, redisCmdType{nullptr, row.minArgs, row.maxArgs, row.digest});
    }
  }
  table.at(kMigrate).authOptionsFrom = kMigrateOptionsFrom;
  for (size_t i = 0; i < kSubRowCount; ++i) {
    const SubRow& row = subRow(i);
    table.emplace(row.name, redisCmdType{&row.subCmd, row.minArgs, row.maxArgs, row.digest});
  }
  return table;
}

}  // namespace

const redisCmdMapType& commandTable() {
  static const redisCmdMapType table = buildTable();
  return table;
}

const redisCmdType* findCommand(std::string_view name) {
  const redisCmdMapType& table = commandTable();
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

bool hasSubCommand(const redisCmdType& cmd, std::string_view name) {
  return cmd.subCmd != nullptr && cmd.subCmd->contains(name);
}

}  // namespace ov::redis
