#include "digest/redis/redis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::redis {
namespace {

struct DigestCase {
  std::string input;
  std::string command;
  std::string digest;
};

void expectDigests(const std::vector<DigestCase>& cases) {
  std::string command = "stale";
  std::string digest = "stale";
  for (const DigestCase& c : cases) {
    Digest(c.input, command, digest);
    EXPECT_EQ(command, c.command) << "input: " << c.input;
    EXPECT_EQ(digest, c.digest) << "input: " << c.input;
  }
}

TEST(RedisDigest, ReferenceExamples) {
  expectDigests({
      {"GET user:1000", "get", "get user:?"},
      {"get foo", "get", "get foo"},
      {"GET Ab:Cd:12", "get", "get ab:?"},
      {"get abc123", "get", "get abc?"},
      {"get 123abc", "get", "get ?"},
      {"get a-b", "get", "get a-?"},
      {"get -5", "get", "get -?"},
      {"get user_1", "get", "get user_?"},
      {"Get  User_Name   ", "get", "get user_?"},
      {"get", "get", "get invalidargcount"},
      {"get a b", "get", "get invalidargcount"},
      {"get\tkey", "", ""},
      {"foo bar", "", ""},
      {"     ", "", ""},
      {"SET user:42 hello", "set", "set user:? ?"},
      {"SET k v EX 100", "set", "set k ? ex ?"},
      {"set k v ex 100 nx", "set", "set k ? ex ? nx"},
      {"set k v px 100 xx extra", "set", "set invalidargcount"},
      {"HMSET h name1 x1 name2 x2 name3 x3", "hmset", "hmset h name? ? name? ? name? ?"},
      {"hset h col7 value", "hset", "hset h col? ?"},
      {"del a b c d e", "del", "del a b c ?"},
      {"zrange key 0 -1", "zrange", "zrange key ?"},
      {"zrange key 0 -1 withscores", "zrange", "zrange key ? ? withscores"},
      {"scan 0 match user:* count 100", "scan", "scan ? match ? count ?"},
      {"bitop and dest k1 k2 k3 k4", "bitop", "bitop and dest k? k? ?"},
      {"migrate host 6379 key 0 5000", "migrate", "migrate host ? key ?"},
      {"eval script 0", "eval", "eval ?"},
      {"auth s3cret", "auth", "auth ?"},
      {"AUTH hunter2", "auth", "auth ?"},
      {"ping", "ping", "ping"},
      {"ping x", "ping", "ping invalidargcount"},
      {"client", "client", "client"},
      {"client list", "client", "client list"},
      {"client kill 1.2.3.4:5", "client", "client kill ?"},
      {"client foo", "client", "client unknown"},
      {"config set maxmemory 100mb", "config", "config set maxmemory ?"},
      {"command foo", "command", "command ?"},
      {"object", "object", "object"},
      {"object encoding", "object", "object encoding invalidargcount"},
      {"cluster slots x", "cluster", "cluster slots invalidargcount"},
  });
}

TEST(RedisDigest, Subcommands) {
  expectDigests({
      {"CLIENT LIST", "client", "client list"},
      {"client kill", "client", "client kill"},
      {"cluster slots", "cluster", "cluster slots"},
      {"cluster nodes", "cluster", "cluster unknown"},
      {"command", "command", "command"},
      {"command count", "command", "command count"},
      {"command foo bar", "command", "command ?"},
      {"object encoding mykey1", "object", "object encoding mykey?"},
      {"object encoding a b", "object", "object encoding invalidargcount"},
      {"debug segfault", "debug", "debug segfault"},
      {"debug object key:1", "debug", "debug object key:?"},
      {"script load x y", "script", "script load x ?"},
      {"pubsub numsub a b", "pubsub", "pubsub numsub ?"},
      {"config get", "config", "config get"},
  });
}

TEST(RedisDigest, KeptPositionsAndQuestionRuns) {
  expectDigests({
      // Question marks in the middle stay; a run at the end shrinks to one.
      {"zrangebyscore k 1 2 withscores limit 0 10", "zrangebyscore",
       "zrangebyscore k ? ? withscores limit ?"},
      {"linsert k before p v", "linsert", "linsert k before p ?"},
      {"mset a 1 b 2 c 3 d 4", "mset", "mset a ? b ? c ?"},
      {"hmget h f1 f2 f3 f4 f5", "hmget", "hmget h f? f? ?"},
      {"unsubscribe", "unsubscribe", "unsubscribe"},
      {"unsubscribe a b c d", "unsubscribe", "unsubscribe a b c ?"},
      {"sdiffstore d a b c e f", "sdiffstore", "sdiffstore d a b c ?"},
      {"sort k by w get x", "sort", "sort k ?"},
      {"info all", "info", "info all"},
      {"info a b", "info", "info invalidargcount"},
      {"shutdown", "shutdown", "shutdown"},
      {"punsubscribe", "punsubscribe", "punsubscribe"},
      {"punsubscribe a b", "punsubscribe", "punsubscribe ?"},
      {"zinterstore out 2 k1 k2 weights 1 2", "zinterstore", "zinterstore out ? k? k? ?"},
  });
}

// MIGRATE keeps every argument, but never the credentials of its AUTH
// options: the digest (and with it the query ID) is the same whatever the
// password. Positions before the options are the fixed arguments, so a host
// or key spelt like an option hides nothing.
TEST(RedisDigest, MigrateCredentialsBecomeQuestionMarks) {
  expectDigests({
      {"MIGRATE h 6379 k 0 5000 AUTH secretpw", "migrate", "migrate h ? k ? ? auth ?"},
      {"migrate h 6379 k 0 5000 auth other", "migrate", "migrate h ? k ? ? auth ?"},
      {"MiGrAtE h 6379 k 0 5000 aUtH Secret", "migrate", "migrate h ? k ? ? auth ?"},
      // A password spelt like another option word is still the password.
      {"migrate h 6379 k 0 5000 AUTH keys", "migrate", "migrate h ? k ? ? auth ?"},
      {"migrate h 6379 k 0 5000 AUTH copy", "migrate", "migrate h ? k ? ? auth ?"},
      {"migrate h 6379 k 0 5000 AUTH auth", "migrate", "migrate h ? k ? ? auth ?"},
      {"migrate h 6379 k 0 5000 AUTH2 user", "migrate", "migrate h ? k ? ? auth? ?"},
      {"migrate h 6379 k 0 5000 AUTH2 AUTH", "migrate", "migrate h ? k ? ? auth? ?"},
      // An option word with nothing after it carries nothing.
      {"migrate h 6379 k 0 5000 COPY AUTH", "migrate", "migrate h ? k ? ? copy auth"},
      {"migrate h 6379 k 0 5000 REPLACE AUTH2", "migrate", "migrate h ? k ? ? replace auth?"},
      {"migrate h 6379 \"\" 0 5000 KEYS auth", "migrate", "migrate h ? \"? ? ? keys auth"},
      {"migrate h 6379 k 0 5000 COPY REPLACE", "migrate", "migrate h ? k ? ? copy replace"},
      // Fixed arguments are not options.
      {"migrate auth2 host k 0 5000", "migrate", "migrate auth? host k ?"},
      {"migrate h auth k 0 5000 copy", "migrate", "migrate h auth k ? ? copy"},
      // Longer forms exceed MIGRATE's argument count and keep nothing.
      {"MIGRATE h 6379 k 0 5000 AUTH2 user pw", "migrate", "migrate invalidargcount"},
      {"MIGRATE h 6379 k 0 5000 COPY AUTH pw", "migrate", "migrate invalidargcount"},
      {"MIGRATE h 6379 k 0 5000 REPLACE AUTH pw", "migrate", "migrate invalidargcount"},
      {"MIGRATE h 6379 k 0 5000 COPY REPLACE AUTH pw", "migrate", "migrate invalidargcount"},
      {"MIGRATE h 6379 \"\" 0 5000 AUTH pw KEYS a b", "migrate", "migrate invalidargcount"},
      {"MIGRATE h 6379 \"\" 0 5000 COPY AUTH2 u pw KEYS a", "migrate", "migrate invalidargcount"},
  });
}

// The other commands that can carry a password keep none of it: they keep
// no argument at that place, or are not in the table at all.
TEST(RedisDigest, OtherCredentialsStayOutOfDigests) {
  expectDigests({
      {"AUTH user pw", "auth", "auth invalidargcount"},
      {"CONFIG SET requirepass s3cret", "config", "config set requirepass ?"},
      {"config set masterauth secret", "config", "config set masterauth ?"},
      {"CONFIG SET masteruser bob masterauth pw", "config", "config set masteruser ?"},
      {"HELLO 3 AUTH user pw", "", ""},
      {"ACL SETUSER alice on >pw", "", ""},
  });
}

TEST(RedisDigest, ArgumentShapes) {
  expectDigests({
      {"get UPPER", "get", "get upper"},
      {"get :x", "get", "get :?"},
      {"get ab:", "get", "get ab:"},
      {"get 7", "get", "get ?"},
      {"get a7", "get", "get a?"},
      {"get \"quoted\"", "get", "get \"?"},
      {"get a\\b", "get", "get a\\?"},
      // A two-byte first non-letter keeps only its first byte.
      {"get \xC3\xA9" "clair", "get", "get \xC3?"},
      {"get ab\xC3\xA9", "get", "get ab\xC3?"},
      // A lone invalid byte is a character of its own and is not white space.
      {"get key\xC2", "get", "get key\xC2"},
      // Inner white space does not split; the kept piece is trimmed.
      {"get ab\tcd", "get", "get ab?"},
      {"get ab\r", "get", "get ab"},
  });
}

TEST(RedisDigest, UnicodeWhiteSpaceAroundWords) {
  expectDigests({
      {"\tget\n key\r\n", "get", "get key"},
      {"\x0bget\x0c \x0bkey", "get", "get key"},
      {"get\xC2\xA0 key\xC2\x85", "get", "get key"},
      {"\xE3\x80\x80get \xE2\x80\x80key\xE2\x80\xAF", "get", "get key"},
      {"get \xE1\x9A\x80key\xE2\x81\x9F", "get", "get key"},
      {"get \xE2\x80\xA8" "k\xE2\x80\xA9", "get", "get k"},
      // A piece made only of white space is dropped.
      {"get \xC2\xA0 key", "get", "get key"},
      // Not white space: zero-width space, byte-order mark, lone 0x85 or 0xA0.
      {"get\xE2\x80\x8B key", "", ""},
      {"get\xEF\xBB\xBF key", "", ""},
      {"get\x85 key", "", ""},
      {"get\xA0 key", "", ""},
      // Only the space byte splits: tab and no-break space inside a word do not.
      {"get\xC2\xA0key", "", ""},
      {"", "", ""},
      {"\t\n", "", ""},
  });
}

TEST(RedisDigest, BytesAboveAsciiAreNotLowerCased) {
  expectDigests({
      {"GET \xC3\x89T\xC3\x89", "get", "get \xC3?"},
      {"ECHO \xC3\x89", "echo", "echo ?"},
  });
}

TEST(RedisDigest, OutputStringsAreReusedWithoutGrowth) {
  std::string command;
  std::string digest;
  command.reserve(64);
  digest.reserve(64);
  const char* before = digest.data();
  for (int i = 0; i < 100; ++i) {
    Digest("SET user:42 hello EX 10", command, digest);
    Digest("foo", command, digest);
  }
  EXPECT_EQ(digest.data(), before);
  Digest("SET user:42 hello EX 10", command, digest);
  EXPECT_EQ(digest, "set user:? ? ex ?");
}

TEST(RedisDigest, LongArgumentListsAreSafe) {
  std::string input = "del";
  for (int i = 0; i < 100000; ++i) input += " k" + std::to_string(i);
  std::string command;
  std::string digest;
  Digest(input, command, digest);
  EXPECT_EQ(digest, "del k? k? k? ?");
  std::string huge(1 << 20, 'a');
  Digest("get " + huge, command, digest);
  EXPECT_EQ(digest, "get " + huge);
}

}  // namespace
}  // namespace ov::redis
