/*
 * Checks the command tables in which Digest looks up a command's argument bounds, its kept
 * argument positions and its subcommands. There are two tables: the classic one, which
 * commandTable() returns without an argument, and the current one, picked with
 * CommandSet::Current. The first tests pin sample records field by field; the next walk whole
 * tables for the rules that Digest and appendArguments build on, such as ascending positions. The
 * rest compare the two tables with each other, with a list of command names and with the rows that
 * forEachRow visits. The tables are just read, so the tests can run in any order.
 */
#include "digest/redis/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ov::redis {
namespace {

// Pins the size, so that a record added to or dropped from the classic table is noticed even when
// kEntries has no sample of it.
TEST(RedisCommandTable, HoldsExactly154Commands) { EXPECT_EQ(commandTable().size(), 154u); }

// The expected content of one classic record; EntriesMatchTheirRows compares it field by field
// with what findCommand returns for the name.
struct EntryCase {
  std::string name;
  // The bounds count the words after the command, or after the subcommand when there is one:
  // "object encoding mykey1" has one counted argument and so fits object's bounds of 1 and 1.
  uint32_t minArgs;
  uint32_t maxArgs;
  // Zero-based positions of the arguments that stay readable. With {0, 2, 4} for set, "SET k v EX
  // 100" keeps k at 0 and EX at 2 and gives "set k ? ex ?". A lone -1 keeps all positions, and an
  // empty list turns any number of arguments into one "?".
  std::vector<int> digest;
  std::vector<std::string> subCmds;  // empty: no subcommands
};

// Digest skips the upper bound check for this value, so it marks an open-ended argument list and
// is not a count to compare with.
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
    // Fatal on purpose: the checks below dereference cmd, so a missing record has to end the test
    // here.
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->minArgs, c.minArgs);
    EXPECT_EQ(cmd->maxArgs, c.maxArgs);
    // Copied into a vector so that both sides have the same type and are compared element by
    // element, order included.
    EXPECT_EQ(std::vector<int>(cmd->digest.begin(), cmd->digest.end()), c.digest);
    if (c.subCmds.empty()) {
      // A null subCmd makes Digest treat the first word after the command as an ordinary argument.
      // With a map present, that word would be taken as a subcommand and could end in "unknown".
      EXPECT_EQ(cmd->subCmd, nullptr);
      continue;
    }
    ASSERT_NE(cmd->subCmd, nullptr);
    // The sizes are compared as well as the names below, so a subcommand in the table that the
    // sample doesn't list fails too.
    EXPECT_EQ(cmd->subCmd->size(), c.subCmds.size());
    for (const std::string& sub : c.subCmds) {
      EXPECT_TRUE(hasSubCommand(*cmd, sub)) << sub;
      EXPECT_EQ(cmd->subCmd->at(sub), 1);
    }
  }
}

// findCommand matches the whole name byte for byte: no case folding, no prefixes ("ge"), no
// trimming ("hgetall "). Digest therefore lower-cases the first word before the lookup, which is
// why "GET k" still digests although "GET" is not found here.
TEST(RedisCommandTable, UnknownAndUpperCaseNamesAreNotFound) {
  for (const char* name : {"GET", "Get", "", "foo", "getx", "ge", "client list", "hgetall "}) {
    EXPECT_EQ(findCommand(name), nullptr) << name;
  }
}

TEST(RedisCommandTable, OnlyCommandAcceptsAnyWordAsFirstArgument) {
  for (CommandSet set : {CommandSet::Classic, CommandSet::Current}) {
    for (const auto& [name, cmd] : commandTable(set)) {
      // The empty name means that a first word which is no listed subcommand is an argument
      // instead of an error: "command foo" gives "command ?", while "client foo" gives "client
      // unknown". The loop also passes records without a subCmd map, for which hasSubCommand has
      // to return false.
      EXPECT_EQ(hasSubCommand(cmd, ""), name == "command") << name;
    }
  }
}

// appendArguments goes through the arguments once and compares each index with just the next kept
// position. With {0, 3, 1} it would still wait for 1 after passing 3, so position 1 would be lost,
// and so would any position listed after it.
TEST(RedisCommandTable, KeptPositionsAreAscendingAndAllMarkerStandsAlone) {
  for (CommandSet set : {CommandSet::Classic, CommandSet::Current}) {
    for (const auto& [name, cmd] : commandTable(set)) {
      SCOPED_TRACE(std::string(name));
      // If the minimum were above a real maximum, no argument count could pass and each line of
      // that command would end in "invalidargcount".
      EXPECT_LE(cmd.minArgs, cmd.maxArgs);
      // The empty check has to come first, since front() needs an element. Only the front is
      // tested for -1 because appendArguments also reads the marker from there; a -1 further back
      // would fail the check for negative positions below.
      if (!cmd.digest.empty() && cmd.digest.front() == -1) {
        EXPECT_EQ(cmd.digest.size(), 1u);
        continue;
      }
      for (size_t i = 0; i < cmd.digest.size(); ++i) {
        EXPECT_GE(cmd.digest[i], 0);
        if (i > 0) {
          // Strictly less, so a repeated position fails as well: its index would already have
          // passed when its turn came.
          EXPECT_LT(cmd.digest[i - 1], cmd.digest[i]);
        }
      }
    }
  }
}

TEST(RedisCommandTable, ClassicIsTheTableWithoutASet) {
  // Addresses are compared, not contents: both calls have to return the same object, so that
  // record pointers taken through either of them are equal.
  EXPECT_EQ(&commandTable(CommandSet::Classic), &commandTable());
  EXPECT_NE(&commandTable(CommandSet::Current), &commandTable());
}

// Every classic record is in the current table with the same bounds, kept
// positions and option values; its subcommands are still there, and the
// subcommands it gained have records of their own.
TEST(RedisCommandTable, CurrentHoldsEveryClassicRowUnchanged) {
  const redisCmdMapType& current = commandTable(CommandSet::Current);
  for (const auto& [name, classic] : commandTable()) {
    SCOPED_TRACE(std::string(name));
    const redisCmdType* cmd = findCommand(current, name);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->minArgs, classic.minArgs);
    EXPECT_EQ(cmd->maxArgs, classic.maxArgs);
    EXPECT_EQ(std::vector<int>(cmd->digest.begin(), cmd->digest.end()),
              std::vector<int>(classic.digest.begin(), classic.digest.end()));
    // Digest hands valueOptions to appendArguments as a pointer, so this asks for the same option
    // list in both tables and not just for equal words.
    EXPECT_EQ(cmd->valueOptions, classic.valueOptions);
    // With the flag off, Digest does not look for a record under "command subcommand", so classic
    // bounds always come from the command's own record.
    EXPECT_FALSE(classic.subcommandRows);
    // Either both records have a subcommand map or neither has; the loops below dereference both
    // maps.
    ASSERT_EQ(cmd->subCmd == nullptr, classic.subCmd == nullptr);
    if (classic.subCmd == nullptr) continue;
    for (const auto& [sub, one] : *classic.subCmd) {
      EXPECT_TRUE(hasSubCommand(*cmd, sub)) << sub;
      // A record under this head would replace the command's own bounds and kept positions and so
      // could change a classic digest. "cluster slots x" stays "cluster slots invalidargcount"
      // because cluster itself allows no arguments.
      EXPECT_EQ(findCommand(current, std::string(name) + " " + std::string(sub)), nullptr) << sub;
    }
    for (const auto& [sub, one] : *cmd->subCmd) {
      EXPECT_EQ(one, 1);
      if (classic.subCmd->contains(sub)) continue;
      // A subcommand that is new in the current table needs both the flag and a record. Without
      // them "cluster keyslot user:1" would be measured against cluster's own limit of 0 arguments
      // and be refused.
      EXPECT_TRUE(cmd->subcommandRows) << sub;
      EXPECT_NE(findCommand(current, std::string(name) + " " + std::string(sub)), nullptr) << sub;
    }
  }
}

// A record under "command subcommand" belongs to a command that takes the
// subcommand and looks for such records; records of their own have no
// subcommands.
TEST(RedisCommandTable, SubcommandRecordsBelongToTheirCommands) {
  const redisCmdMapType& current = commandTable(CommandSet::Current);
  // Counted so that the test can't pass on a table that has no such records.
  size_t ownRecords = 0;
  for (const auto& [name, cmd] : current) {
    const size_t space = name.find(' ');
    if (space == std::string_view::npos) continue;
    SCOPED_TRACE(std::string(name));
    ++ownRecords;
    // Digest switches to such a record after it has dealt with the subcommand, so a map in here
    // would not be read.
    EXPECT_EQ(cmd.subCmd, nullptr);
    const redisCmdType* group = findCommand(current, name.substr(0, space));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->subcommandRows);
    EXPECT_TRUE(hasSubCommand(*group, name.substr(space + 1)));
    // Digest builds the head from the command, one space and one word, and words are split at
    // spaces. A name with a second space could not be found.
    EXPECT_EQ(name.find(' ', space + 1), std::string_view::npos);
  }
  EXPECT_GT(ownRecords, 0u);
  for (const auto& [name, cmd] : commandTable()) {
    EXPECT_EQ(name.find(' '), std::string_view::npos) << name;
  }
}

// The command reference of Redis 8 (through 8.10) and Valkey 8: every
// command and subcommand outside the modules is known to the current table
// and, unless it is classic, unknown to the classic one.
TEST(RedisCommandTable, CurrentKnowsTheCommandReference) {
  const std::vector<std::string> reference = {
      // Strings.
      "append", "decr", "decrby", "delex", "digest", "get", "getdel", "getex", "getrange", "getset",
      "incr", "incrby", "incrbyfloat", "increx", "lcs", "mget", "mset", "msetex", "msetnx", "psetex",
      "set", "setex", "setnx", "setrange", "strlen", "substr",
      // Hashes.
      "hdel", "hexists", "hexpire", "hexpireat", "hexpiretime", "hget", "hgetall", "hgetdel", "hgetex",
      "himport discard", "himport discardall", "himport prepare", "himport set", "hincrby",
      "hincrbyfloat", "hkeys", "hlen", "hmget", "hmset", "hpersist", "hpexpire", "hpexpireat",
      "hpexpiretime", "hpttl", "hrandfield", "hscan", "hset", "hsetex", "hsetnx", "hstrlen", "httl",
      "hvals",
      // Lists.
      "blmove", "blmovem", "blmpop", "blpop", "brpop", "brpoplpush", "lindex", "linsert", "llen",
      "lmove", "lmovem", "lmpop", "lpop", "lpos", "lpush", "lpushx", "lrange", "lrem", "lset", "ltrim",
      "rpop", "rpoplpush", "rpush", "rpushx",
      // Sets.
      "sadd", "scard", "sdiff", "sdiffcard", "sdiffstore", "sinter", "sintercard", "sinterstore",
      "sismember", "smembers", "smismember", "smove", "spop", "srandmember", "srem", "sscan", "sunion",
      "sunioncard", "sunionstore",
      // Sorted sets.
      "bzmpop", "bzpopmax", "bzpopmin", "zadd", "zcard", "zcount", "zdiff", "zdiffstore", "zincrby",
      "zinter", "zintercard", "zinterstore", "zlexcount", "zmpop", "zmscore", "zpopmax", "zpopmin",
      "zrandmember", "zrange", "zrangebylex", "zrangebyscore", "zrangestore", "zrank", "zrem",
      "zremrangebylex", "zremrangebyrank", "zremrangebyscore", "zrevrange", "zrevrangebylex",
      "zrevrangebyscore", "zrevrank", "zscan", "zscore", "zunion", "zunionstore",
      // Streams.
      "xack", "xackdel", "xadd", "xautoclaim", "xcfgset", "xclaim", "xdel", "xdelex", "xgroup create",
      "xgroup createconsumer", "xgroup delconsumer", "xgroup destroy", "xgroup help", "xgroup setid",
      "xidmprecord", "xinfo consumers", "xinfo groups", "xinfo help", "xinfo stream", "xlen", "xnack",
      "xpending", "xrange", "xread", "xreadgroup", "xrevrange", "xsetid", "xtrim",
      // Bitmaps, arrays, HyperLogLog.
      "bitcount", "bitfield", "bitfield_ro", "bitop", "bitpos", "getbit", "setbit", "arcount", "ardel",
      "ardelrange", "arget", "argetrange", "argrep", "arinfo", "arinsert", "arlastitems", "arlen",
      "armget", "armset", "arnext", "arop", "arring", "arscan", "arseek", "arset", "pfadd", "pfcount",
      "pfdebug", "pfmerge", "pfselftest",
      // Geo.
      "geoadd", "geodist", "geohash", "geopos", "georadius", "georadiusbymember",
      "georadiusbymember_ro", "georadius_ro", "geosearch", "geosearchstore",
      // Pub/sub.
      "psubscribe", "publish", "pubsub channels", "pubsub help", "pubsub numpat", "pubsub numsub",
      "pubsub shardchannels", "pubsub shardnumsub", "punsubscribe", "spublish", "ssubscribe",
      "subscribe", "sunsubscribe", "unsubscribe",
      // Transactions.
      "discard", "exec", "multi", "unwatch", "watch",
      // Scripting and functions.
      "eval", "evalsha", "evalsha_ro", "eval_ro", "fcall", "fcall_ro", "function delete",
      "function dump", "function flush", "function help", "function kill", "function list",
      "function load", "function restore", "function stats", "script debug", "script exists",
      "script flush", "script help", "script kill", "script load", "script show",
      // Connection.
      "auth", "client caching", "client capa", "client getname", "client getredir", "client help",
      "client id", "client import-source", "client info", "client kill", "client list",
      "client no-evict", "client no-touch", "client pause", "client reply", "client setinfo",
      "client setname", "client tracking", "client trackinginfo", "client unblock", "client unpause",
      "echo", "hello", "ping", "quit", "reset", "select",
      // Server.
      "acl cat", "acl deluser", "acl dryrun", "acl genpass", "acl getuser", "acl help", "acl list",
      "acl load", "acl log", "acl save", "acl setuser", "acl users", "acl whoami", "backup abort",
      "backup cleanup", "backup list", "backup seal", "backup start", "backup status",
      "bgrewriteaof", "bgsave", "command", "command count", "command docs", "command getkeys",
      "command getkeysandflags", "command help", "command info", "command list", "commandlog get",
      "commandlog help", "commandlog len", "commandlog reset", "config get", "config help",
      "config resetstat", "config rewrite", "config set", "dbsize", "debug", "failover", "flushall",
      "flushdb", "hotkeys get", "hotkeys help", "hotkeys reset", "hotkeys start", "hotkeys stop",
      "info", "lastsave", "latency doctor", "latency graph", "latency help", "latency histogram",
      "latency history", "latency latest", "latency reset", "lolwut", "memory doctor", "memory help",
      "memory malloc-stats", "memory purge", "memory stats", "memory usage", "module help",
      "module list", "module load", "module loadex", "module unload", "monitor", "psync", "replconf",
      "replicaof", "restore-asking", "role", "save", "shutdown", "slaveof", "slowlog get",
      "slowlog len", "slowlog reset", "swapdb", "sync", "time",
      // Cluster.
      "asking", "cluster addslots", "cluster addslotsrange", "cluster bumpepoch",
      "cluster count-failure-reports", "cluster countkeysinslot", "cluster delslots",
      "cluster delslotsrange", "cluster failover", "cluster flushslots", "cluster forget",
      "cluster getkeysinslot", "cluster help", "cluster info", "cluster keyslot", "cluster links",
      "cluster meet", "cluster migration", "cluster myid", "cluster myshardid", "cluster nodes",
      "cluster replicas", "cluster replicate", "cluster reset", "cluster saveconfig",
      "cluster set-config-epoch", "cluster setslot", "cluster shards", "cluster slaves",
      "cluster slot-stats", "cluster slots", "readonly", "readwrite",
      // Keys.
      "copy", "del", "dump", "exists", "expire", "expireat", "expiretime", "keys", "migrate", "move",
      "object encoding", "object freq", "object help", "object idletime", "object refcount",
      "persist", "pexpire", "pexpireat", "pexpiretime", "pttl", "randomkey", "rename", "renamenx",
      "restore", "scan", "sort", "sort_ro", "touch", "ttl", "type", "unlink", "wait", "waitaof",
  };
  const redisCmdMapType& current = commandTable(CommandSet::Current);
  for (const std::string& entry : reference) {
    SCOPED_TRACE(entry);
    const size_t space = entry.find(' ');
    // Without a space, substr gets npos as its length and returns the whole entry.
    const std::string name = entry.substr(0, space);
    const redisCmdType* cmd = findCommand(current, name);
    ASSERT_NE(cmd, nullptr);
    if (space == std::string::npos) continue;
    // A subcommand: known by name, or (slowlog, command) taken as an
    // argument of a command that has its own rule for it.
    const std::string sub = entry.substr(space + 1);
    EXPECT_TRUE(cmd->subCmd == nullptr || hasSubCommand(*cmd, sub) || hasSubCommand(*cmd, ""));
  }
  // Every current record is in the reference, by itself or through its
  // subcommands.
  std::set<std::string> known(reference.begin(), reference.end());
  // Commands that are listed just with their subcommands get their bare name too: "xgroup create"
  // adds "xgroup", which has a record of its own.
  for (const std::string& entry : reference) known.insert(entry.substr(0, entry.find(' ')));
  // This is the opposite direction: a record added to the current table needs an entry in the list
  // above as well.
  for (const auto& [name, cmd] : current) EXPECT_TRUE(known.contains(std::string(name))) << name;
  // Module commands and Sentinel's are left out.
  for (const char* name : {"json.set", "ft.search", "ts.add", "bf.add", "cf.add", "cms.incrby",
                           "topk.add", "tdigest.add", "vadd", "vsim", "sentinel"}) {
    EXPECT_EQ(findCommand(current, name), nullptr) << name;
  }
}

// The rows as the documentation lists them: every record of both tables
// once, the classic ones marked so.
TEST(RedisCommandTable, RowsListEveryRecordOnce) {
  std::set<std::string> classic, current;
  forEachRow([&](const TableRow& row) {
    SCOPED_TRACE(std::string(row.name));
    // insert reports false in second when the name was there already, which is how a row visited
    // twice is caught.
    EXPECT_TRUE(current.insert(std::string(row.name)).second);
    if (row.classic) {
      EXPECT_TRUE(classic.insert(std::string(row.name)).second);
      // Pointers are compared, so a classic row has to refer to the classic table's own record,
      // although the current table holds one of the same name.
      EXPECT_EQ(row.record, findCommand(row.name));
    } else {
      EXPECT_EQ(row.record, findCommand(commandTable(CommandSet::Current), row.name));
    }
  });
  // The names are distinct by now, so equal counts show that the walk left no record out.
  EXPECT_EQ(classic.size(), commandTable().size());
  EXPECT_EQ(current.size(), commandTable(CommandSet::Current).size());
}

}  // namespace
}  // namespace ov::redis
