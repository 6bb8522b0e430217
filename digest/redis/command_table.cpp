/*
 * Builds the tables that map a lower-case Redis command name to its argument bounds and to the
 * argument positions a digest keeps. The classic table comes from the plain rows and the rows with
 * subcommands; the current one starts as a further build of the classic table, then takes the
 * added groups and after them the added rows, which rely on the groups being there. Names and
 * position lists are views of static data, so the records stay small and nothing is copied from
 * the lists. Each table is built on first use and only read afterwards, which lets lookups hand
 * out pointers into it.
 */
#include "digest/redis/command_table.h"

#include <forward_list>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace ov::redis {
namespace {

// A position is never negative, so -1 is free to mean that every argument is kept. It has to be
// the first element, because that is the one readers of the list test for it.
constexpr int kAll[] = {-1};
// From here on a name spells out its positions: k0_2_4 keeps arguments 0, 2 and 4, counted from
// the first word after the command, or after the subcommand in a two-word row. The arrays have
// static storage because rows and table records hold spans that point to them.
constexpr int k0[] = {0};
constexpr int k1[] = {1};
constexpr int k1_3[] = {1, 3};
constexpr int k0_1[] = {0, 1};
constexpr int k0_2[] = {0, 2};
constexpr int k0_3[] = {0, 3};
constexpr int k0_1_2[] = {0, 1, 2};
constexpr int k0_1_3[] = {0, 1, 3};
constexpr int k0_2_3[] = {0, 2, 3};
constexpr int k0_2_4[] = {0, 2, 4};
constexpr int k0_3_4[] = {0, 3, 4};
constexpr int k1_2_3[] = {1, 2, 3};
constexpr int k1_3_5[] = {1, 3, 5};
constexpr int k2_3_4[] = {2, 3, 4};
constexpr int k0_1_2_3[] = {0, 1, 2, 3};
constexpr int k0_1_2_4[] = {0, 1, 2, 4};
constexpr int k0_1_3_5[] = {0, 1, 3, 5};
constexpr int k0_1_4_5[] = {0, 1, 4, 5};
constexpr int k0_2_3_4[] = {0, 2, 3, 4};
constexpr int k0_2_4_6[] = {0, 2, 4, 6};
constexpr int k0_1_2_3_4[] = {0, 1, 2, 3, 4};
constexpr int k0_1_2_5_7[] = {0, 1, 2, 5, 7};
constexpr int k0_2_3_4_5[] = {0, 2, 3, 4, 5};
constexpr int k0_3_4_5_6[] = {0, 3, 4, 5, 6};
constexpr int k0_4_5_6_7[] = {0, 4, 5, 6, 7};
constexpr int k0_1_2_3_4_5[] = {0, 1, 2, 3, 4, 5};
constexpr int k0_1_2_3_4_6[] = {0, 1, 2, 3, 4, 6};
constexpr int k0_1_2_3_5_7[] = {0, 1, 2, 3, 5, 7};
constexpr int k0_1_3_4_5_6_7[] = {0, 1, 3, 4, 5, 6, 7};
constexpr int k0_1_2_4_5_6_7_8[] = {0, 1, 2, 4, 5, 6, 7, 8};
constexpr int k0_to_9[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
// An empty span instead of an array, since standard C++ has no arrays of size zero.
constexpr std::span<const int> kNone;

constexpr uint32_t kAny = kNoArgLimit;

// MIGRATE host port key db timeout [COPY] [REPLACE] [AUTH password |
// AUTH2 username password] [KEYS key...]: options follow the five fixed
// arguments.
constexpr OptionWord kMigrateOptions[] = {{"auth", 1}, {"auth2", 2}};
// The fixed arguments take positions 0 to 4, so the search starts at 5. In MIGRATE host port auth
// 0 1000 the word auth is the key at position 2 and is not taken for the option.
constexpr ValueOptions kMigrateValues{5, kMigrateOptions};

// HELLO [protover [AUTH username password] [SETNAME clientname]]: looked
// for from the first argument on, so that a line without the protocol
// version (which the server refuses, but a log may hold) hides its
// credentials too.
constexpr OptionWord kHelloOptions[] = {{"auth", 2}, {"setname", 1}};
// In HELLO 3 AUTH user pass SETNAME app the version is argument 0, AUTH is 1 with its values at 2
// and 3, and SETNAME is 4 with its value at 5. Arguments 2, 3 and 5 are therefore hidden, although
// the row itself keeps every argument.
constexpr ValueOptions kHelloValues{0, kHelloOptions};

// Commands sharing one row of bounds and kept positions. A name of two
// words is a subcommand with a row of its own.
struct Row {
  // Both bounds are inclusive: 1 and 1 means exactly one argument.
  uint32_t minArgs;
  uint32_t maxArgs;
  std::span<const int> digest;
  // Each name becomes a table key without a copy of its text, so the text has to outlive the
  // tables, as string literals do.
  std::initializer_list<std::string_view> names;
  // Comes last and defaults to null so that rows without such options can leave it out; only
  // MIGRATE and HELLO set it.
  const ValueOptions* valueOptions = nullptr;
};

// Classic commands without subcommands, sorted by minimum and then maximum. The SET row has the
// bounds 2 to 5 and k0_2_4: SET key value EX 10 NX has five arguments, of which positions 0, 2 and
// 4 keep the key, EX and NX, while the value and the 10 at positions 1 and 3 are not kept. A name
// may stand in one row only, since addRow throws on the second.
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
    {5, 7, kAll, {"migrate"}, &kMigrateValues},
};

// Commands with subcommands: the bounds and positions apply to the words
// after a recognised subcommand, or after the command name otherwise.
struct SubRow {
  std::string_view name;
  // Table records point to this set and do not copy it, so it must neither move nor change once a
  // table has been built.
  redisSubcmdType subCmd;
  uint32_t minArgs;
  uint32_t maxArgs;
  std::span<const int> digest;
};

// Returns row i of the classic commands with subcommands; i must be below kSubRowCount, as it is
// not checked here. The rows are a static of the function because their maps are built at run
// time: they exist from the first call on, whatever order global variables are initialised in, and
// the addresses of their sets stay valid for each table that points to them.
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
// Must equal the number of entries in the array of subRow. A smaller value would silently leave
// the last commands out of the tables, a larger one would read past the end of the array.
constexpr size_t kSubRowCount = 8;

// The commands and subcommands added to the reference since the classic
// table, in the same form. Keys, and the words that say what kind of
// request it is (option words, fields, group and consumer names), are kept;
// values, members, IDs, counts, scores and times are written as "?", so a
// position that can hold a value is never kept. Where options may come in
// any order, positions are kept only up to the first one that can hold a
// value. Module commands (JSON, search, time series, probabilistic and
// vector types) are not here: their grammar is not that of command words.
const std::initializer_list<Row> kAddedRows = {
    // Strings.
    {1, 1, kAll, {"digest", "getdel"}},
    {1, 3, k0_1, {"delex", "getex"}},
    {1, 11, k0_1_3_5, {"increx"}},
    {2, 7, k0_1_2_3, {"lcs"}},
    {3, kAny, k1_3_5, {"msetex"}},

    // Keys.
    {1, 1, kAll, {"expiretime", "pexpiretime"}},
    {1, kAny, k0, {"sort_ro"}},
    {1, kAny, k0_1_2, {"touch", "unlink"}},
    {2, 5, k0_1_2_4, {"copy"}},
    {2, 2, kNone, {"wait"}},
    {3, 3, kNone, {"waitaof"}},
    {3, 9, k0, {"restore-asking"}},
    {0, 0, kNone, {"object help"}},
    {1, 1, kAll, {"object freq"}},

    // Hashes, with field expiry.
    {2, 2, kAll, {"hstrlen"}},
    {1, 3, k0_2, {"hrandfield"}},
    {4, kAny, k0_1_2_3_4, {"hexpiretime", "hgetdel", "hpersist", "hpexpiretime", "hpttl", "httl"}},
    {4, kAny, k0_1_2_3_4_5, {"hgetex"}},
    {5, kAny, k0_2_3_4_5, {"hexpire", "hexpireat", "hpexpire", "hpexpireat"}},
    {5, kAny, k0_1_2_3, {"hsetex"}},
    {0, 0, kNone, {"himport discardall"}},
    {1, 1, kAll, {"himport discard"}},
    {2, kAny, k0_1_2, {"himport prepare"}},
    {3, kAny, k0_1, {"himport set"}},

    // Lists.
    {4, 4, kAll, {"lmove"}},
    {5, 5, k0_1_2_3, {"blmove"}},
    {4, 7, k0_1_2_3_4_6, {"lmovem"}},
    {5, 8, k0_1_2_3_5_7, {"blmovem"}},
    {2, 8, k0_2_4_6, {"lpos"}},
    {3, kAny, k1_2_3, {"lmpop"}},
    {4, kAny, k2_3_4, {"blmpop"}},

    // Sets.
    {2, kAny, k0, {"smismember"}},
    {2, kAny, k1_2_3, {"sdiffcard", "sintercard", "sunioncard"}},

    // Sorted sets.
    {1, 2, k0, {"zpopmax", "zpopmin"}},
    {1, 3, k0_2, {"zrandmember"}},
    {2, kAny, k0, {"zmscore"}},
    {2, kAny, k0_1_2, {"bzpopmax", "bzpopmin"}},
    {2, kAny, k1_2_3, {"zdiff", "zinter", "zintercard", "zunion"}},
    {3, kAny, k0_2_3, {"zdiffstore"}},
    {3, kAny, k1_2_3, {"zmpop"}},
    {4, kAny, k2_3_4, {"bzmpop"}},
    {4, 9, k0_1_4_5, {"zrangestore"}},

    // Streams.
    {1, 1, kAll, {"xlen"}},
    {1, 5, k0_1_3, {"xcfgset"}},
    {2, kAny, k0, {"xdel"}},
    {2, 6, k0_2_4, {"xsetid"}},
    {2, 8, k0_1_2, {"xpending"}},
    {3, 5, k0_1_2_3, {"xrange", "xrevrange"}},
    {3, 7, kAll, {"xtrim"}},
    {3, kAny, k0_1, {"xack"}},
    {3, kAny, k0_1_2_3_4_5, {"xread"}},
    {4, 4, k0, {"xidmprecord"}},
    {4, kAny, k0_1_2, {"xadd", "xdelex"}},
    {5, 8, k0_1_2_5_7, {"xautoclaim"}},
    {5, kAny, k0_1_2, {"xclaim"}},
    {5, kAny, k0_1_2_3, {"xackdel"}},
    {6, kAny, k0_1_2_3, {"xnack"}},
    {6, kAny, k0_to_9, {"xreadgroup"}},
    {0, 0, kNone, {"xgroup help", "xinfo help"}},
    {1, 1, kAll, {"xinfo groups"}},
    {1, 4, k0_1_2, {"xinfo stream"}},
    {2, 2, kAll, {"xgroup destroy", "xinfo consumers"}},
    {3, 3, kAll, {"xgroup createconsumer", "xgroup delconsumer"}},
    {3, 5, k0_1_2_3, {"xgroup setid"}},
    {3, 6, k0_1_2_3_4, {"xgroup create"}},

    // Bitmaps, arrays and HyperLogLog.
    {1, kAny, k0_1_2, {"bitfield", "bitfield_ro"}},
    {1, 1, kAll, {"arcount", "arlen", "arnext"}},
    {1, 2, kAll, {"arinfo"}},
    {2, 2, k0, {"arget", "arseek"}},
    {2, 3, k0_2, {"arlastitems"}},
    {2, kAny, k0, {"ardel", "arinsert", "armget"}},
    {3, 3, k0, {"argetrange"}},
    {3, 5, k0_3, {"arscan"}},
    {3, kAny, k0, {"ardelrange", "armset", "arring", "arset"}},
    {4, 5, k0_3, {"arop"}},
    {5, kAny, k0_3, {"argrep"}},
    {0, 0, kNone, {"pfselftest"}},
    {2, 2, kAll, {"pfdebug"}},

    // Geo.
    {1, kAny, k0, {"geohash", "geopos"}},
    {3, 4, k0_3, {"geodist"}},
    {4, kAny, k0_1_2, {"geoadd"}},
    {4, kAny, k0_3_4_5_6, {"georadiusbymember", "georadiusbymember_ro"}},
    {5, kAny, k0_4_5_6_7, {"georadius", "georadius_ro"}},
    {6, kAny, k0_1_3_4_5_6_7, {"geosearch"}},
    {7, kAny, k0_1_2_4_5_6_7_8, {"geosearchstore"}},

    // Pub/sub, with shard channels.
    {0, kAny, k0_1_2, {"sunsubscribe"}},
    {1, kAny, k0_1_2, {"ssubscribe"}},
    {2, 2, k0, {"spublish"}},
    {0, 0, kNone, {"pubsub help"}},
    {0, kAny, kNone, {"pubsub shardchannels", "pubsub shardnumsub"}},

    // Scripting and functions.
    {2, kAny, kNone, {"eval_ro"}},
    {2, kAny, k0, {"evalsha_ro", "fcall", "fcall_ro"}},
    {0, 0, kNone, {"function dump", "function help", "function kill", "function stats"}},
    {0, 1, kAll, {"function flush"}},
    {0, 3, k0_2, {"function list"}},
    {1, 1, kAll, {"function delete"}},
    {1, kAny, k0, {"function load"}},
    {1, kAny, kNone, {"function restore"}},
    {0, 0, kNone, {"script help"}},
    {1, 1, kAll, {"script debug"}},
    {1, 1, kNone, {"script show"}},

    // Connection.
    {0, 0, kNone, {"reset"}},
    {0, kAny, kAll, {"hello"}, &kHelloValues},
    {0, 0, kNone,
     {"client getredir", "client help", "client id", "client info", "client trackinginfo",
      "client unpause"}},
    {1, 1, kAll,
     {"client caching", "client import-source", "client no-evict", "client no-touch", "client reply"}},
    {1, kAny, k0_1_2, {"client capa", "client tracking"}},
    {1, 2, k1, {"client unblock"}},
    {2, 2, k0, {"client setinfo"}},

    // Server.
    {0, 0, kNone,
     {"acl help", "acl list", "acl load", "acl save", "acl users", "acl whoami"}},
    {0, 1, kAll, {"acl cat", "acl log"}},
    {0, 1, kNone, {"acl genpass"}},
    {1, 1, kNone, {"acl getuser"}},
    {1, kAny, kNone, {"acl deluser", "acl setuser"}},
    {2, kAny, kNone, {"acl dryrun"}},
    {0, 0, kNone,
     {"backup abort", "backup cleanup", "backup list", "backup seal", "backup start", "backup status"}},
    {0, 0, kNone, {"commandlog help"}},
    {1, 1, kAll, {"commandlog len", "commandlog reset"}},
    {2, 2, k1, {"commandlog get"}},
    {0, 0, kNone, {"config help"}},
    {0, 6, k0_3_4, {"failover"}},
    {0, 0, kNone, {"hotkeys get", "hotkeys help", "hotkeys reset", "hotkeys stop"}},
    {2, kAny, k0_2_3_4, {"hotkeys start"}},
    {0, 0, kNone, {"latency doctor", "latency help", "latency latest"}},
    {0, kAny, k0_1_2, {"latency histogram", "latency reset"}},
    {1, 1, kAll, {"latency graph", "latency history"}},
    {0, 2, k0, {"lolwut"}},
    {0, 0, kNone,
     {"memory doctor", "memory help", "memory malloc-stats", "memory purge", "memory stats"}},
    {1, 3, k0_1, {"memory usage"}},
    {0, 0, kNone, {"module help", "module list"}},
    {1, 1, kAll, {"module unload"}},
    {1, kAny, k0, {"module load"}},
    {1, kAny, k0_1, {"module loadex"}},
    {0, kAny, k0, {"replconf"}},
    {2, 2, kNone, {"psync", "swapdb"}},
    {2, 2, kAll, {"replicaof"}},

    // Cluster.
    {0, 0, kNone, {"asking", "readonly", "readwrite"}},
    {0, 0, kNone,
     {"cluster bumpepoch", "cluster flushslots", "cluster help", "cluster info", "cluster links",
      "cluster myid", "cluster myshardid", "cluster nodes", "cluster saveconfig", "cluster shards"}},
    {0, 1, kAll, {"cluster failover", "cluster reset"}},
    {1, 1, kAll, {"cluster keyslot"}},
    {1, 1, kNone,
     {"cluster count-failure-reports", "cluster countkeysinslot", "cluster forget",
      "cluster replicas", "cluster set-config-epoch", "cluster slaves"}},
    {1, 2, kNone, {"cluster replicate"}},
    {1, kAny, kNone, {"cluster addslots", "cluster delslots"}},
    {1, kAny, k0_1, {"cluster migration"}},
    {2, 2, kNone, {"cluster getkeysinslot"}},
    {2, 3, kNone, {"cluster meet"}},
    {2, 5, k1, {"cluster setslot"}},
    {2, 6, k0_1_2, {"cluster slot-stats"}},
    {2, kAny, kNone, {"cluster addslotsrange", "cluster delslotsrange"}},
};

// Commands added since the classic table that only group subcommands: the
// command itself takes the words after it as a subcommand, and each
// subcommand has a row of its own above.
constexpr std::string_view kAddedGroups[] = {
    "acl", "backup", "commandlog", "function", "himport", "hotkeys",
    "latency", "memory", "module", "xgroup", "xinfo",
};

// Adds one name with the bounds and positions of its row. The record starts without subcommands;
// for a group, ownSet fills them in afterwards. Since the current table already holds the classic
// rows when the added ones arrive, a name that stands in both lists is caught here too, and the
// exception reaches whoever first asks for the table.
void addRow(redisCmdMapType& table, std::string_view name, const Row& row) {
  // For a key that is already present, emplace leaves the old record alone and reports false, so a
  // second row can never silently replace the first.
  if (!table.emplace(name, redisCmdType{nullptr, row.minArgs, row.maxArgs, row.digest, row.valueOptions})
           .second) {
    throw std::logic_error("Redis command listed twice: " + std::string(name));
  }
}

// Makes a fresh map on each call, once for the classic table and once as the start of the current
// one. The maps are separate, but the records of both point to the same subcommand sets inside
// subRow, which is why those sets are never changed in place.
redisCmdMapType buildClassicTable() {
  redisCmdMapType table;
  for (const Row& row : kPlainRows) {
    for (std::string_view name : row.names) addRow(table, name, row);
  }
  for (size_t i = 0; i < kSubRowCount; ++i) {
    const SubRow& row = subRow(i);
    // The address is that of a set in static storage, so it remains valid after this function
    // returns.
    table.emplace(row.name, redisCmdType{&row.subCmd, row.minArgs, row.maxArgs, row.digest});
  }
  return table;
}

// The current table owns the subcommand sets of its groups: the classic
// ones grow by the added subcommands, the added groups are made here.
struct CurrentTable {
  // A forward_list keeps its elements at the same address when more are added and when the list is
  // moved, so the pointers held by the records stay good. Copying a CurrentTable would not work:
  // the copied records would still point to the sets of the source.
  std::forward_list<redisSubcmdType> subcommandSets;
  // Groups that grew point into subcommandSets. COMMAND and DEBUG have no added subcommands, so
  // their records still point to the classic sets.
  redisCmdMapType commands;
};

// Fills out in three steps whose order matters: the classic rows, the added groups, then the added
// rows. A subcommand row looks up its command in the table, so that command has to be there first.
void buildCurrentTable(CurrentTable& out) {
  redisCmdMapType& table = out.commands;
  table = buildClassicTable();
  // The sets that grow, by command; a classic set is copied first.
  std::unordered_map<std::string_view, redisSubcmdType*> growing;
  // Returns a set for the group that may be written to, making it on the first call and finding it
  // again in growing on later ones. CONFIG shows why a copy is needed: its classic set holds get,
  // resetstat, rewrite and set, and adding help to that very set would also change the classic
  // table, and with it the digests made from that table.
  const auto ownSet = [&](std::string_view group, redisCmdType& cmd) -> redisSubcmdType& {
    redisSubcmdType*& subs = growing[group];
    // Indexing inserts a null pointer for a group not seen before, and the reference lets the
    // assignment below store the new set in growing.
    if (subs == nullptr) {
      subs = cmd.subCmd != nullptr ? &out.subcommandSets.emplace_front(*cmd.subCmd)
                                   : &out.subcommandSets.emplace_front();
      cmd.subCmd = subs;
      // Only the added subcommands have rows of their own. For one such as CONFIG GET there is no
      // "config get" record, and the row of CONFIG itself still applies.
      cmd.subcommandRows = true;
    }
    return *subs;
  };
  // Each group gets its own empty set before any row is read. Without it the row "acl help" would
  // find ACL without subcommands and be refused below as belonging to a plain command.
  for (std::string_view group : kAddedGroups) {
    addRow(table, group, Row{0, kAny, kNone, {}});
    ownSet(group, table.at(group));
  }
  for (const Row& row : kAddedRows) {
    for (std::string_view name : row.names) {
      addRow(table, name, row);
      // The first space parts command and subcommand: "cluster slot-stats" gives "cluster" and
      // "slot-stats". The row itself is stored under the full name, and the subcommand also joins
      // the set of its command, so both ways of looking it up agree.
      const size_t space = name.find(' ');
      if (space == std::string_view::npos) continue;
      // A subcommand row: its command takes the subcommand.
      const std::string_view groupName = name.substr(0, space);
      // Throws std::out_of_range when the command has no row, for instance when a new group is
      // missing from kAddedGroups.
      redisCmdType& group = table.at(groupName);
      // Guards against a two-word name whose first word is a command without subcommands, such as
      // GET.
      if (group.subCmd == nullptr) {
        throw std::logic_error("Redis subcommand of a plain command: " + std::string(name));
      }
      ownSet(groupName, group).emplace(name.substr(space + 1), 1);
    }
  }
}

// The initialiser of a local static runs once even when several threads arrive together. If it
// throws, the static counts as not initialised and the next call tries again.
const CurrentTable& currentTable() {
  static const CurrentTable table = [] {
    CurrentTable t;
    buildCurrentTable(t);
    return t;
  }();
  return table;
}

}  // namespace

// This map is separate from the one the current table grows from, so asking for one table does not
// build the other.
const redisCmdMapType& commandTable() {
  static const redisCmdMapType table = buildClassicTable();
  return table;
}

// Any value other than Current selects the classic table.
const redisCmdMapType& commandTable(CommandSet set) {
  return set == CommandSet::Current ? currentTable().commands : commandTable();
}

// The match is exact, so the caller has to lower the case first: "SET" finds nothing where "set"
// does. The pointer refers to the record inside the table and stays valid as long as the table is
// not changed or destroyed.
const redisCmdType* findCommand(const redisCmdMapType& table, std::string_view name) {
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

const redisCmdType* findCommand(std::string_view name) { return findCommand(commandTable(), name); }

// An unknown word gives false even where the set holds the empty name. Asking for the empty name
// itself tells whether that fallback exists: true for COMMAND, false for CLIENT.
bool hasSubCommand(const redisCmdType& cmd, std::string_view name) {
  return cmd.subCmd != nullptr && cmd.subCmd->contains(name);
}

// Walks the row lists and not the maps, because an unordered_map has no order to rely on. Each
// record is looked up with at, which finds it because the same lists filled the tables. Classic
// names get their classic record, so CONFIG is shown with its four classic subcommands and without
// the added ones. The first call builds both tables.
void forEachRow(const std::function<void(const TableRow&)>& visit) {
  const redisCmdMapType& classic = commandTable();
  const redisCmdMapType& current = commandTable(CommandSet::Current);
  for (const Row& row : kPlainRows) {
    for (std::string_view name : row.names) visit({name, &classic.at(name), true});
  }
  for (size_t i = 0; i < kSubRowCount; ++i) {
    const std::string_view name = subRow(i).name;
    visit({name, &classic.at(name), true});
  }
  for (std::string_view group : kAddedGroups) visit({group, &current.at(group), false});
  for (const Row& row : kAddedRows) {
    for (std::string_view name : row.names) visit({name, &current.at(name), false});
  }
}

}  // namespace ov::redis
