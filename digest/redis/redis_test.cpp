/*
 * Feeds command lines to Digest and compares the command name and the reduced line that it writes
 * into two caller-owned strings. The first tests use the overload without a table, which means the
 * classic one; expectTables then runs each line through the classic and the current table in turn.
 * The secret test fills placeholders with differently shaped words and expects one digest for all
 * of them. The last two tests state no expected text but hold the two tables against each other,
 * on generated lines and on a corpus file that may be absent.
 */
#include "digest/redis/redis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ov::redis {
namespace {

// One line with both expected outputs. Both are empty when the line is blank or its first word is
// no known command; a known command with wrong arguments still has its name and a digest that says
// so.
struct DigestCase {
  std::string input;
  std::string command;
  std::string digest;
};

// The two strings start with old text and are reused from case to case, because Digest has to
// clear them before its early returns. Without that, a blank line would appear to repeat the
// previous result.
void expectDigests(const std::vector<DigestCase>& cases) {
  std::string command = "stale";
  std::string digest = "stale";
  for (const DigestCase& c : cases) {
    Digest(c.input, command, digest);
    EXPECT_EQ(command, c.command) << "input: " << c.input;
    EXPECT_EQ(digest, c.digest) << "input: " << c.input;
  }
}

// An argument keeps its leading letters and the one character after them unless that is a digit,
// and "?" stands for the rest. "user:1000" gives "user:" and "?", "abc123" gives "abc?" since the
// 1 is dropped, and "123abc" has no leading letters and is just "?".
TEST(RedisDigest, ReferenceExamples) {
  // del keeps positions 0 to 2, so for "del a b c d e" the letters a, b and c are written, d
  // becomes "?", and the loop stops at e because all kept positions are used and a "?" was written
  // last. "set k v px 100 xx extra" has six arguments where set takes five at most, and nothing of
  // them is written.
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

// The word after the command is settled before arguments are counted. "object" alone returns at
// once, so it is not reported as having too few arguments, while "object encoding" has none where
// one is needed. For "command foo bar" the word foo is no subcommand, but command accepts any
// word, so foo counts as an argument and is covered by the "?".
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

// Two steps shorten the end. Once all kept positions are used, the loop stops after one "?":
// zrangebyscore keeps 0, 3 and 4, so after "limit" the 0 is written as "?" and the 10 is not
// reached. When kept positions are still open, as in "zrange key 0 -1" with 0 and 3, two question
// marks are written and trimTrailingQuestions drops the second. Runs in the middle are left alone,
// since they show how far apart the kept words were.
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
  // In the first line AUTH is argument 5; it is found among the option words and sets the count of
  // words to hide to one, so argument 6 becomes "?" although migrate keeps all positions. A hidden
  // word is not itself looked up as an option, which is why a password spelt "keys" or "auth"
  // changes nothing. The upper bound of 7 is checked before any argument is written: AUTH2 with
  // user and password after the five fixed arguments makes 8.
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
  // auth takes one argument, so user and password together are refused before either is written.
  // config keeps position 0 after the subcommand: the parameter name stays, its value becomes "?",
  // and the loop stops there, so a second pair leaves no trace. hello and acl have no classic
  // record, so command and digest both stay empty.
  expectDigests({
      {"AUTH user pw", "auth", "auth invalidargcount"},
      {"CONFIG SET requirepass s3cret", "config", "config set requirepass ?"},
      {"config set masterauth secret", "config", "config set masterauth ?"},
      {"CONFIG SET masteruser bob masterauth pw", "config", "config set masteruser ?"},
      {"HELLO 3 AUTH user pw", "", ""},
      {"ACL SETUSER alice on >pw", "", ""},
  });
}

// The "?" appears only when something is left over: "ab:" ends with its first non-letter and stays
// whole. In "ab\tcd" the tab is the character after the letters, so the piece is "ab" with a tab;
// trimming removes the tab, and "cd" is left over, which gives "ab?".
TEST(RedisDigest, ArgumentShapes) {
  // The literal with "clair" is written in two parts because a hex escape takes in all hex digits
  // that follow it, and c is one.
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

// Words are split at the space byte first and then trimmed of Unicode white space at both ends, so
// a tab or no-break space next to a word disappears while one inside it stays. "get\xC2\xA0key" is
// therefore a single word that names no command, and a piece that trims to nothing is not counted
// as an argument: "get \xC2\xA0 key" still has one.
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

// Lower-casing covers A to Z alone, so the bytes of an upper-case accented letter come through
// unchanged. As such a byte is no ASCII letter, it also ends the run of letters, and here just the
// first byte is kept.
TEST(RedisDigest, BytesAboveAsciiAreNotLowerCased) {
  expectDigests({
      {"GET \xC3\x89T\xC3\x89", "get", "get \xC3?"},
      {"ECHO \xC3\x89", "echo", "echo ?"},
  });
}

// Callers may digest many lines with the same two strings. The unknown command in between empties
// them, and clearing must not give up their buffers.
TEST(RedisDigest, OutputStringsAreReusedWithoutGrowth) {
  std::string command;
  std::string digest;
  command.reserve(64);
  digest.reserve(64);
  // All digests here fit into the 64 reserved bytes, so the address of the buffer has to be the
  // same after the loop; a changed one would mean a new allocation.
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
  // 100000 keys, of which the first three are kept: k0, k1 and k2 each shorten to "k?". The next
  // one adds the closing "?", and the loop stops there instead of writing one for each key left.
  for (int i = 0; i < 100000; ++i) input += " k" + std::to_string(i);
  std::string command;
  std::string digest;
  Digest(input, command, digest);
  EXPECT_EQ(digest, "del k? k? k? ?");
  // An argument made of letters alone is one run and is kept whole whatever its length, so a
  // digest can be as long as its input: here 1048576 letters.
  std::string huge(1 << 20, 'a');
  Digest("get " + huge, command, digest);
  EXPECT_EQ(digest, "get " + huge);
}

// A command line with the digest of each table.
struct TablesCase {
  std::string input;
  // Empty when the classic table lacks the command; "... unknown" when it has the command but not
  // the subcommand.
  std::string classic;
  std::string current;
};

// Runs each line through both tables with the same pair of strings, so the second call has to
// replace all that the first one wrote. The checks on the command name come last and thus apply to
// the result of the current table.
void expectTables(const std::vector<TablesCase>& cases) {
  const redisCmdMapType& current = commandTable(CommandSet::Current);
  std::string command, digest;
  for (const TablesCase& c : cases) {
    SCOPED_TRACE(c.input);
    Digest(c.input, command, digest);
    EXPECT_EQ(digest, c.classic);
    Digest(c.input, command, digest, current);
    EXPECT_EQ(digest, c.current);
    // The verb is the command name whenever the command is known.
    EXPECT_EQ(command.empty(), digest.empty());
    if (!command.empty()) {
      // rfind with position 0 can match at the start only, so this tests that the digest begins
      // with the command name.
      EXPECT_EQ(digest.rfind(command, 0), 0u);
    }
  }
}

// Entry IDs such as "1-0" start with a digit and come out as "?" whether or not their position is
// kept, and a lone ">", "*" or "$" at a kept position is a single non-letter and stays.
// "IDMP-DURATION" keeps its letters and the dash, giving "idmp-?". XGROUP DESTROY with one
// argument is refused by the record of the subcommand, while XGROUP alone returns before any count
// is checked.
TEST(RedisCurrentTable, Streams) {
  expectTables({
      {"XADD orders:42 * item book qty 2", "", "xadd orders:? * item ?"},
      {"XADD orders:42 MAXLEN ~ 1000 * item book", "", "xadd orders:? maxlen ~ ?"},
      {"XADD s NOMKSTREAM IDMP p1 i1 * f v", "", "xadd s nomkstream idmp ?"},
      {"XREAD COUNT 10 BLOCK 5000 STREAMS orders:42 0-0", "", "xread count ? block ? streams orders:? ?"},
      {"XREADGROUP GROUP billing worker-7 COUNT 10 STREAMS orders:42 >", "",
       "xreadgroup group billing worker-? count ? streams orders:? >"},
      {"XACK orders:42 billing 1526569495631-0 1526569495632-0", "", "xack orders:? billing ?"},
      {"XACKDEL orders:42 billing ACKED IDS 2 1-0 2-0", "", "xackdel orders:? billing acked ids ?"},
      {"XDELEX orders:42 IDS 1 1-0", "", "xdelex orders:? ids ?"},
      {"XAUTOCLAIM orders:42 billing worker-7 3600000 0-0 COUNT 25 JUSTID", "",
       "xautoclaim orders:? billing worker-? ? ? count ? justid"},
      {"XCLAIM orders:42 billing worker-7 3600000 1-0 2-0 IDLE 100", "", "xclaim orders:? billing worker-? ?"},
      {"XPENDING orders:42 billing IDLE 9000 - + 10 worker-7", "", "xpending orders:? billing idle ?"},
      {"XRANGE orders:42 - + COUNT 10", "", "xrange orders:? - + count ?"},
      {"XREVRANGE orders:42 + - COUNT 1", "", "xrevrange orders:? + - count ?"},
      {"XTRIM orders:42 MINID ~ 1526569495631-0", "", "xtrim orders:? minid ~ ?"},
      {"XLEN orders:42", "", "xlen orders:?"},
      {"XDEL orders:42 1-0 2-0", "", "xdel orders:? ?"},
      {"XNACK orders:42 billing FAIL IDS 1 1-0 RETRYCOUNT 3", "", "xnack orders:? billing fail ids ?"},
      {"XSETID orders:42 5-0 ENTRIESADDED 10", "", "xsetid orders:? ? entriesadded ?"},
      {"XCFGSET orders:42 IDMP-DURATION 60 IDMP-MAXSIZE 100", "", "xcfgset orders:? idmp-? ? idmp-? ?"},
      {"XGROUP CREATE orders:42 billing $ MKSTREAM", "", "xgroup create orders:? billing $ mkstream"},
      {"XGROUP SETID orders:42 billing 0 ENTRIESREAD 5", "", "xgroup setid orders:? billing ? entriesread ?"},
      {"XGROUP DESTROY orders:42 billing", "", "xgroup destroy orders:? billing"},
      {"XINFO STREAM orders:42 FULL COUNT 10", "", "xinfo stream orders:? full count ?"},
      {"XINFO CONSUMERS orders:42 billing", "", "xinfo consumers orders:? billing"},
      // Counts are checked as for every command; unknown subcommands are told.
      {"XLEN", "", "xlen invalidargcount"},
      {"XGROUP DESTROY orders:42", "", "xgroup destroy invalidargcount"},
      {"XGROUP", "", "xgroup"},
      {"XGROUP FOO s", "", "xgroup unknown"},
  });
}

// A "?" can come from two places: a position that is not kept, or a kept word that starts with a
// digit. "RANK -1" shows the difference, because a kept -1 would be written "-?" and the expected
// text is a plain "?". LMOVE with three arguments is one short.
TEST(RedisCurrentTable, Lists) {
  expectTables({
      {"LMOVE jobs:pending jobs:active LEFT RIGHT", "", "lmove jobs:? jobs:? left right"},
      {"BLMOVE jobs:pending jobs:active RIGHT LEFT 5", "", "blmove jobs:? jobs:? right left ?"},
      {"LMPOP 2 jobs:a jobs:b LEFT COUNT 10", "", "lmpop ? jobs:? jobs:? left ?"},
      {"BLMPOP 0.5 1 jobs:a RIGHT", "", "blmpop ? ? jobs:? right"},
      {"LPOS jobs:a task-9 RANK -1 MAXLEN 100", "", "lpos jobs:? ? rank ? maxlen ?"},
      {"LMOVEM jobs:a jobs:b LEFT RIGHT COUNT 5 BULK", "", "lmovem jobs:? jobs:? left right count ? bulk"},
      {"BLMOVEM jobs:a jobs:b LEFT RIGHT 0 EXACTLY 3 OBO", "", "blmovem jobs:? jobs:? left right ? exactly ? obo"},
      {"LMOVE a b LEFT", "", "lmove invalidargcount"},
  });
}

// Positions are fixed and the key count in front is not read. For "SINTERCARD 2" the fourth
// argument is LIMIT, and for "SUNIONCARD 3" it is the third key; the same place serves both.
// APPROX comes one place later and becomes "?".
TEST(RedisCurrentTable, Sets) {
  expectTables({
      {"SMISMEMBER tags:7 red green blue", "", "smismember tags:? ?"},
      {"SINTERCARD 2 tags:1 tags:2 LIMIT 10", "", "sintercard ? tags:? tags:? limit ?"},
      {"SUNIONCARD 3 tags:1 tags:2 tags:3 APPROX", "", "sunioncard ? tags:? tags:? tags:? ?"},
      {"SDIFFCARD 2 tags:1 tags:2", "", "sdiffcard ? tags:? tags:?"},
  });
}

// Members and scores are replaced even when they are plain letters, as in "ZMSCORE board alice
// bob". Words behind the last kept place are lost as well: WITHSCORES after the WEIGHTS values of
// ZUNION is not shown. ZADD has to keep its classic positions, just the key, so GT and CH are
// covered by the "?" in both tables.
TEST(RedisCurrentTable, SortedSets) {
  expectTables({
      {"ZPOPMIN board 3", "", "zpopmin board ?"},
      {"BZPOPMAX board:a board:b 0", "", "bzpopmax board:? board:? ?"},
      {"ZMPOP 2 board:a board:b MAX COUNT 2", "", "zmpop ? board:? board:? max ?"},
      {"BZMPOP 1 1 board:a MIN", "", "bzmpop ? ? board:? min"},
      {"ZRANDMEMBER board 5 WITHSCORES", "", "zrandmember board ? withscores"},
      {"ZMSCORE board alice bob", "", "zmscore board ?"},
      {"ZRANGESTORE top board 0 100 BYSCORE REV LIMIT 0 10", "", "zrangestore top board ? ? byscore rev ?"},
      {"ZUNION 2 board:a board:b WEIGHTS 1 2 WITHSCORES", "", "zunion ? board:? board:? weights ?"},
      {"ZINTER 2 board:a board:b AGGREGATE MAX", "", "zinter ? board:? board:? aggregate ?"},
      {"ZINTERCARD 2 board:a board:b LIMIT 5", "", "zintercard ? board:? board:? limit ?"},
      {"ZDIFF 2 board:a board:b WITHSCORES", "", "zdiff ? board:? board:? withscores"},
      {"ZDIFFSTORE out 2 board:a board:b", "", "zdiffstore out ? board:? board:?"},
      // A classic command keeps its classic digest, new options or not.
      {"ZADD board GT CH 100 alice", "zadd board ?", "zadd board ?"},
  });
}

// Field names may stay, but field values may not. In "HSETEX session:9 FIELDS 1 token abc" the
// field is the fourth argument and the value the fifth, and the digest ends after the fourth. With
// KEEPTTL in front everything moves one place on, so the field is cut off too. HTTL with two
// arguments is refused, as it needs the count and a field behind FIELDS.
TEST(RedisCurrentTable, HashesWithFieldExpiry) {
  expectTables({
      {"HSETEX session:9 FNX EX 3600 FIELDS 2 token abc user bob", "", "hsetex session:? fnx ex ?"},
      {"HSETEX session:9 KEEPTTL FIELDS 1 token abc", "", "hsetex session:? keepttl fields ?"},
      {"HSETEX session:9 FIELDS 1 token abc", "", "hsetex session:? fields ? token ?"},
      {"HGETEX session:9 PX 5000 FIELDS 1 token", "", "hgetex session:? px ? fields ? token"},
      {"HGETEX session:9 PERSIST FIELDS 2 token user", "", "hgetex session:? persist fields ? token user"},
      {"HGETDEL session:9 FIELDS 2 token user", "", "hgetdel session:? fields ? token user"},
      {"HEXPIRE session:9 60 NX FIELDS 2 token user", "", "hexpire session:? ? nx fields ? token ?"},
      {"HPEXPIREAT session:9 1700000000000 FIELDS 1 token", "", "hpexpireat session:? ? fields ? token"},
      {"HTTL session:9 FIELDS 1 token", "", "httl session:? fields ? token"},
      {"HPERSIST session:9 FIELDS 1 token", "", "hpersist session:? fields ? token"},
      {"HRANDFIELD session:9 2 WITHVALUES", "", "hrandfield session:? ? withvalues"},
      {"HSTRLEN session:9 token", "", "hstrlen session:? token"},
      {"HIMPORT PREPARE schema1 name age city", "", "himport prepare schema? name age ?"},
      {"HIMPORT SET user:5 schema1 alice 30 paris", "", "himport set user:? schema? ?"},
      {"HIMPORT DISCARD schema1", "", "himport discard schema?"},
      {"HTTL session:9 FIELDS", "", "httl invalidargcount"},
  });
}

// The cut comes after the first non-letter, so "cache:page:17" becomes "cache:?" and loses "page"
// too. This applies to arguments alone; a command name such as bitfield_ro is written whole. The
// SET line has six arguments against a classic maximum of five, and the current table has to give
// the same refusal.
TEST(RedisCurrentTable, Strings) {
  expectTables({
      {"GETDEL cache:page:17", "", "getdel cache:?"},
      {"GETEX cache:page:17 EX 300", "", "getex cache:? ex ?"},
      {"GETEX cache:page:17 PERSIST", "", "getex cache:? persist"},
      {"DELEX lock:17 IFEQ token-abc", "", "delex lock:? ifeq ?"},
      {"DIGEST cache:page:17", "", "digest cache:?"},
      {"LCS doc:1 doc:2 IDX MINMATCHLEN 4 WITHMATCHLEN", "", "lcs doc:? doc:? idx minmatchlen ?"},
      {"MSETEX 2 a:1 x a:2 y NX EX 60", "", "msetex ? a:? ? a:? ? nx ?"},
      {"INCREX rate:ip:1 BYINT 1 UBOUND 100 EX 60", "", "increx rate:? byint ? ubound ? ex ?"},
      {"BITFIELD counters INCRBY u8 100 1 OVERFLOW SAT", "", "bitfield counters incrby u? ?"},
      {"BITFIELD_RO counters GET u8 0", "", "bitfield_ro counters get u? ?"},
      // SET keeps its classic row: the newer options exceed its count.
      {"SET lock:17 token-abc IFEQ token-old EX 30", "set invalidargcount", "set invalidargcount"},
  });
}

// The three outcomes for OBJECT show which record is used. ENCODING is classic and uses the bounds
// of object itself; FREQ and HELP have records of their own in the current table. HELP takes no
// argument there although object asks for one, so "OBJECT HELP" passes and "OBJECT HELP x" does
// not.
TEST(RedisCurrentTable, Keys) {
  expectTables({
      {"COPY src:1 dst:1 DB 2 REPLACE", "", "copy src:? dst:? db ? replace"},
      {"UNLINK a:1 a:2 a:3 a:4", "", "unlink a:? a:? a:? ?"},
      {"TOUCH a:1", "", "touch a:?"},
      {"EXPIRETIME a:1", "", "expiretime a:?"},
      {"SORT_RO list:1 BY weight_* GET obj_*", "", "sort_ro list:? ?"},
      {"WAIT 1 1000", "", "wait ?"},
      {"WAITAOF 1 0 1000", "", "waitaof ?"},
      {"OBJECT FREQ a:1", "object unknown", "object freq a:?"},
      {"OBJECT HELP", "object unknown", "object help"},
      {"OBJECT HELP x", "object unknown", "object help invalidargcount"},
      {"OBJECT ENCODING a:1", "object encoding a:?", "object encoding a:?"},
      {"ARSET arr:1 0 a b c", "", "arset arr:? ?"},
      {"ARGREP arr:1 0 100 MATCH foo LIMIT 5", "", "argrep arr:? ? ? match ?"},
      {"AROP arr:1 0 10 SUM", "", "arop arr:? ? ? sum"},
      {"ARINFO arr:1 FULL", "", "arinfo arr:? full"},
      {"PFDEBUG GETREG hll:1", "", "pfdebug getreg hll:?"},
  });
}

// Quotes do not group words: "return 1" in quotes is two arguments, and a script or payload with
// spaces counts as several. SCRIPT LOAD keeps its first argument, so "return 1" leaves "return ?".
// A hash at a kept place is cut like any other word: one that begins with e0 gives "e?", while
// SCRIPT SHOW keeps nothing of it.
TEST(RedisCurrentTable, ScriptingAndFunctions) {
  expectTables({
      {"EVAL_RO \"return 1\" 0", "", "eval_ro ?"},
      {"EVALSHA_RO e0e1f9fabfc9d4800c877a703b823ac0578ff8db 1 k:1", "", "evalsha_ro e? ?"},
      {"FCALL ratelimit 1 user:9 10", "", "fcall ratelimit ?"},
      {"FCALL_RO lookup 1 user:9", "", "fcall_ro lookup ?"},
      {"FUNCTION LOAD REPLACE \"#!lua name=lib1 ...\"", "", "function load replace ?"},
      {"FUNCTION LIST LIBRARYNAME lib* WITHCODE", "", "function list libraryname ? withcode"},
      {"FUNCTION DELETE lib1", "", "function delete lib?"},
      {"FUNCTION FLUSH ASYNC", "", "function flush async"},
      {"FUNCTION RESTORE payload with spaces REPLACE", "", "function restore ?"},
      {"SCRIPT DEBUG YES", "script unknown", "script debug yes"},
      {"SCRIPT SHOW e0e1f9fabfc9d4800c877a703b823ac0578ff8db", "script unknown", "script show ?"},
      {"SCRIPT LOAD return 1", "script load return ?", "script load return ?"},
  });
}

// Channel names are shortened but kept for the subscribing commands, and the message of SPUBLISH
// is replaced. SUNSUBSCRIBE without arguments is valid and leaves just the name.
TEST(RedisCurrentTable, PubSubWithShards) {
  expectTables({
      {"SPUBLISH orders:eu hello", "", "spublish orders:? ?"},
      {"SSUBSCRIBE orders:eu orders:us", "", "ssubscribe orders:? orders:?"},
      {"SUNSUBSCRIBE orders:eu", "", "sunsubscribe orders:?"},
      {"SUNSUBSCRIBE", "", "sunsubscribe"},
      {"PUBSUB SHARDCHANNELS orders:*", "pubsub unknown", "pubsub shardchannels ?"},
      {"PUBSUB SHARDNUMSUB orders:eu orders:us", "pubsub unknown", "pubsub shardnumsub ?"},
      {"PUBSUB NUMSUB a b", "pubsub numsub ?", "pubsub numsub ?"},
  });
}

// The two GEOSEARCH lines share one set of positions. The third argument is a longitude or a
// member name and has to be "?" in both. The fourth is 37 in one line and BYBOX in the other: it
// is kept, and a number at a kept place shortens to "?" anyway.
TEST(RedisCurrentTable, Geo) {
  expectTables({
      {"GEOADD places NX CH 13.36 38.11 palermo", "", "geoadd places nx ch ?"},
      {"GEODIST places palermo catania km", "", "geodist places ? ? km"},
      {"GEOPOS places palermo catania", "", "geopos places ?"},
      {"GEOSEARCH places FROMLONLAT 15 37 BYRADIUS 200 km ASC COUNT 5", "",
       "geosearch places fromlonlat ? ? byradius ? km asc ?"},
      {"GEOSEARCH places FROMMEMBER palermo BYBOX 400 400 km WITHDIST", "",
       "geosearch places frommember ? bybox ? ? km withdist"},
      {"GEOSEARCHSTORE near places FROMMEMBER palermo BYRADIUS 100 km STOREDIST", "",
       "geosearchstore near places frommember ? byradius ? km storedist"},
      {"GEORADIUS places 15 37 200 km WITHDIST ASC", "", "georadius places ? ? ? km withdist asc"},
      {"GEORADIUSBYMEMBER_RO places palermo 100 km WITHCOORD", "", "georadiusbymember_ro places ? ? km withcoord"},
  });
}

// A subcommand with a record of its own is measured by that record: cluster allows no arguments,
// yet KEYSLOT takes one in the current table. DOCS shows the other path: command accepts any first
// word, so both tables count docs and get as arguments and write a single "?".
TEST(RedisCurrentTable, ServerAndClient) {
  expectTables({
      {"HELLO 3", "", "hello ?"},
      {"HELLO 3 SETNAME app-7", "", "hello ? setname ?"},
      {"RESET", "", "reset"},
      {"CLIENT ID", "client unknown", "client id"},
      {"CLIENT INFO", "client unknown", "client info"},
      {"CLIENT SETINFO LIB-NAME redis-py", "client unknown", "client setinfo lib-? ?"},
      {"CLIENT TRACKING ON REDIRECT 7 BCAST", "client unknown", "client tracking on redirect ?"},
      {"CLIENT NO-EVICT ON", "client unknown", "client no-evict on"},
      {"CLIENT UNBLOCK 42 ERROR", "client unknown", "client unblock ? error"},
      {"CLIENT CAPA redirect", "client unknown", "client capa redirect"},
      {"CLIENT LIST", "client list", "client list"},
      {"ACL WHOAMI", "", "acl whoami"},
      {"ACL LOG RESET", "", "acl log reset"},
      {"ACL CAT dangerous", "", "acl cat dangerous"},
      {"ACL GENPASS 128", "", "acl genpass ?"},
      {"ACL", "", "acl"},
      {"ACL FOO", "", "acl unknown"},
      {"CONFIG HELP", "config unknown", "config help"},
      {"FAILOVER TO 10.0.0.2 6379 FORCE TIMEOUT 1000", "", "failover to ? ? force timeout ?"},
      {"LATENCY HISTOGRAM set get", "", "latency histogram set get"},
      {"MEMORY USAGE user:9 SAMPLES 5", "", "memory usage user:? samples ?"},
      {"MODULE UNLOAD mymod", "", "module unload mymod"},
      {"REPLICAOF NO ONE", "", "replicaof no one"},
      {"REPLCONF listening-port 6380", "", "replconf listening-? ?"},
      {"SWAPDB 0 1", "", "swapdb ?"},
      {"LOLWUT VERSION 5", "", "lolwut version ?"},
      {"HOTKEYS START METRICS 2 CPU NET COUNT 10", "", "hotkeys start metrics ? cpu net count ?"},
      {"COMMANDLOG GET 10 slow", "", "commandlog get ? slow"},
      {"BACKUP START", "", "backup start"},
      {"CLUSTER KEYSLOT user:{9}", "cluster unknown", "cluster keyslot user:?"},
      {"CLUSTER INFO", "cluster unknown", "cluster info"},
      {"CLUSTER SETSLOT 100 IMPORTING abcdef", "cluster unknown", "cluster setslot ? importing ?"},
      {"CLUSTER MIGRATION CANCEL ALL", "cluster unknown", "cluster migration cancel all"},
      {"CLUSTER SLOT-STATS ORDERBY cpu-usec LIMIT 10 DESC", "cluster unknown",
       "cluster slot-stats orderby cpu-? limit ?"},
      {"CLUSTER MEET 10.0.0.3 6379", "cluster unknown", "cluster meet ?"},
      {"CLUSTER FAILOVER TAKEOVER", "cluster unknown", "cluster failover takeover"},
      // The classic subcommand keeps the command's own bounds.
      {"CLUSTER SLOTS", "cluster slots", "cluster slots"},
      {"CLUSTER SLOTS x", "cluster slots invalidargcount", "cluster slots invalidargcount"},
      {"COMMAND DOCS get", "command ?", "command ?"},
      {"ASKING", "", "asking"},
      {"READONLY", "", "readonly"},
  });
}

// Every argument that can carry a password, a token or a user name is
// written as "?" in both tables: the digest is the same whatever the
// secrets are. {} stands for a secret word; each line is digested with
// secrets of different shapes.
TEST(RedisDigest, NoSecretInAnyTable) {
  // A line template with one expected digest for each table. The expectation holds for all sets of
  // secrets, so a digest that lets any part of a secret through differs from it for at least some
  // of them.
  struct SecretCase {
    std::string line;
    std::string classic;
    std::string current;
  };
  // HELLO with AUTH twice shows how hiding resumes: the first AUTH hides two words, then the next
  // word is looked up again and the second AUTH hides two more. The text is "hello ? auth ? ? auth
  // ?", where just the last pair shrinks to one "?".
  const std::vector<SecretCase> cases = {
      {"AUTH {}", "auth ?", "auth ?"},
      {"AUTH {} {}", "auth invalidargcount", "auth invalidargcount"},
      {"HELLO 3 AUTH {} {}", "", "hello ? auth ?"},
      {"hello 3 auth {} {} setname {}", "", "hello ? auth ? ? setname ?"},
      {"HELLO 3 SETNAME {} AUTH {} {}", "", "hello ? setname ? auth ?"},
      {"HELLO AUTH {} {}", "", "hello auth ?"},
      {"HELLO 3 AUTH {} {} AUTH {} {}", "", "hello ? auth ? ? auth ?"},
      {"ACL SETUSER {} on >{} ~* +@all", "", "acl setuser ?"},
      {"ACL SETUSER {} reset #{} <{} !{}", "", "acl setuser ?"},
      {"ACL DRYRUN {} GET k", "", "acl dryrun ?"},
      {"ACL GETUSER {}", "", "acl getuser ?"},
      {"ACL DELUSER {} {}", "", "acl deluser ?"},
      {"CONFIG SET requirepass {}", "config set requirepass ?", "config set requirepass ?"},
      {"CONFIG SET masterauth {}", "config set masterauth ?", "config set masterauth ?"},
      {"CONFIG SET masteruser {} masterauth {}", "config set masteruser ?", "config set masteruser ?"},
      {"CONFIG SET maxmemory 1 requirepass {}", "config set maxmemory ?", "config set maxmemory ?"},
      {"MIGRATE h 6379 k 0 5000 AUTH {}", "migrate h ? k ? ? auth ?", "migrate h ? k ? ? auth ?"},
      {"MIGRATE h 6379 k 0 5000 AUTH2 {} {}", "migrate invalidargcount", "migrate invalidargcount"},
      {"MIGRATE h 6379 \"\" 0 5000 AUTH2 {} {} KEYS a b", "migrate invalidargcount", "migrate invalidargcount"},
      {"CLIENT KILL USER {}", "client kill user ?", "client kill user ?"},
      {"CLIENT LIST USER {}", "client list user ?", "client list user ?"},
      {"MODULE LOAD /lib/m.so {}", "", "module load /? ?"},
      {"MODULE LOADEX /lib/m.so CONFIG pass {} ARGS {}", "", "module loadex /? config ?"},
      {"MODULE LOADEX /lib/m.so ARGS {}", "", "module loadex /? args ?"},
  };
  // The shapes differ because shortening can mask a leak. "9" and "0x1" become "?" even at a kept
  // position and would prove nothing alone, whereas "alice" would stay whole, "x-1" would leave
  // "x-?" and "%" would stay as it is.
  const std::vector<std::vector<std::string>> secrets = {
      {"alice", "s3cretpw", "app", "hunter"},
      {"Bob", "Zq", "x-1", "pw"},
      {"9", "%", "t", "0x1"},
  };
  const redisCmdMapType& current = commandTable(CommandSet::Current);
  std::string command, digest;
  for (const SecretCase& c : cases) {
    for (const std::vector<std::string>& words : secrets) {
      std::string line = c.line;
      size_t next = 0;
      // The search goes on from the place just filled in, which ends because no secret contains
      // the placeholder itself. The index starts at 0 for each line, so "AUTH {} {}" becomes "AUTH
      // alice s3cretpw" with the first set, and the modulo starts over if a line has more
      // placeholders than the set has words.
      for (size_t at = line.find("{}"); at != std::string::npos; at = line.find("{}", at)) {
        line.replace(at, 2, words[next++ % words.size()]);
      }
      SCOPED_TRACE(line);
      Digest(line, command, digest);
      EXPECT_EQ(digest, c.classic);
      Digest(line, command, digest, current);
      EXPECT_EQ(digest, c.current);
    }
  }
}

// Lines the classic table digests (every row, each count of arguments from
// too few to too many, every subcommand, and words that look like options)
// give the same digest with the current table; only the classic "unknown"
// subcommands may differ.
TEST(RedisDigest, ClassicLinesKeepTheirDigestsInTheCurrentTable) {
  const redisCmdMapType& current = commandTable(CommandSet::Current);
  // None of these words may be a subcommand that just the current table knows. They are also put
  // directly after commands with subcommands, where the classic digest would then be "unknown" and
  // the current one would not.
  const std::vector<std::string> words = {"user:1", "EX", "10", "auth", "pw", "WITHSCORES",
                                          "-", "*", "Abc9", "keys", "x"};
  std::string c1, d1, c2, d2;
  size_t compared = 0;
  // Keeps separate strings for the two tables, so that command and digest of both are at hand for
  // comparison. The counter feeds the check at the end.
  const auto compare = [&](const std::string& line) {
    Digest(line, c1, d1);
    Digest(line, c2, d2, current);
    EXPECT_EQ(c1, c2) << line;
    EXPECT_EQ(d1, d2) << line;
    ++compared;
  };
  for (const auto& [name, cmd] : commandTable()) {
    std::vector<std::string> heads = {std::string(name)};
    if (cmd.subCmd != nullptr) {
      for (const auto& [sub, one] : *cmd.subCmd) {
        // The empty name is the marker for "any word" and not a word to type, and the bare command
        // is in the list already.
        if (!sub.empty()) heads.push_back(std::string(name) + " " + std::string(sub));
      }
    }
    // One more than the maximum, so that the refusal of too many arguments is compared as well;
    // set is tried with 0 to 6. Commands without a limit stop at 12, which is more than the word
    // list holds and makes it wrap around.
    const uint32_t most = cmd.maxArgs == kNoArgLimit ? 12 : cmd.maxArgs + 1;
    for (const std::string& head : heads) {
      for (uint32_t n = 0; n <= most; ++n) {
        // The starts 0, 3, 6 and 9 put different words at the same position. With shift 9 and
        // three arguments the line ends in "keys x user:1", so words that look like options turn
        // up at kept and at replaced places.
        for (size_t shift = 0; shift < words.size(); shift += 3) {
          std::string line = head;
          for (uint32_t i = 0; i < n; ++i) line += " " + words[(i + shift) % words.size()];
          compare(line);
        }
      }
    }
  }
  // The reference examples and cases above, in both tables.
  for (const char* line : {"GET user:1000", "set k v px 100 xx extra", "bitop and dest k1 k2 k3 k4",
                           "MIGRATE h 6379 k 0 5000 AUTH secretpw", "client kill 1.2.3.4:5",
                           "command foo", "object", "cluster slots x", "get \xC3\xA9" "clair",
                           "\xE3\x80\x80get \xE2\x80\x80key"}) {
    compare(line);
  }
  // Guards against loops that run over little or nothing and so pass without having compared
  // anything.
  EXPECT_GT(compared, 4000u);
}

// The real-world corpus (outside the tree) in both tables: every record
// the classic table knows keeps its digest.
TEST(RedisDigest, CorpusKeepsItsClassicDigests) {
  const char* env = std::getenv("CORPUS");
  // The environment variable wins over the directory set at build time, and an empty value counts
  // as not set. The null check has to come before the first character is read.
  const std::filesystem::path dir = env != nullptr && *env != '\0' ? env : OV_TEST_CORPUS_DIR;
  const std::filesystem::path path = dir / "redis.nul";
  // The corpus is not part of the tree, so its absence skips the test instead of failing it.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not there";
  std::ifstream file(path, std::ios::binary);
  // The whole file stays in memory because the records below are views into it. The extra
  // parentheses around the first iterator keep the line from being read as a function declaration.
  const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const redisCmdMapType& current = commandTable(CommandSet::Current);
  std::string c1, d1, c2, d2;
  size_t same = 0, learnt = 0;
  for (size_t start = 0; start < input.size();) {
    size_t end = input.find('\0', start);
    // Records are separated by a zero byte, and the last one may lack it. Then end is the size of
    // the input, start moves one past it and the loop ends.
    if (end == std::string::npos) end = input.size();
    const std::string_view record(input.data() + start, end - start);
    start = end + 1;
    if (record.empty()) continue;
    Digest(record, c1, d1);
    Digest(record, c2, d2, current);
    // The classic table gives nothing to preserve here: either the command is not known or its
    // subcommand is not. These records may differ, and learnt counts those that do; a record both
    // tables treat alike adds nothing.
    if (d1.empty() || d1 == c1 + " unknown") {
      learnt += d1 != d2;
      continue;
    }
    EXPECT_EQ(d1, d2) << record;
    ++same;
  }
  // Both counts have a floor, so a corpus that is cut short or split wrongly can't pass by
  // comparing next to nothing.
  EXPECT_GT(same, 1000u);
  EXPECT_GT(learnt, 1000u);
}

}  // namespace
}  // namespace ov::redis
