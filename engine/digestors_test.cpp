/*
 * Checks applyDigest with stub digestors that throw or echo, then looks up real ones through
 * findDigestor. The fault tests rest on applyDigest clearing an output that already holds data.
 * The Redis tests run commands through the digestor found for each command table and compare verb
 * and digest.
 */
#include "engine/digestors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace ov::engine {
namespace {

using ov::digest::EngineDefaults;
using ov::digest::EngineSettings;

// Fills part of the output before throwing, so the test can tell that half-written results are
// cleared.
void throwsRuntimeError(const EngineSettings&, std::span<char>, uint32_t, DigestOutput& out) {
  out.verb = "half";
  out.tags.push_back({"a", "b"});
  throw std::runtime_error("index out of range");
}
void throwsBadAlloc(const EngineSettings&, std::span<char>, uint32_t, DigestOutput&) { throw std::bad_alloc(); }
// An int does not derive from std::exception, so this reaches the catch-all branch and its fixed
// message.
void throwsInt(const EngineSettings&, std::span<char>, uint32_t, DigestOutput&) { throw 7; }
// The digest is a view into query, so the query string must live until the digest has been
// compared.
void echoes(const EngineSettings&, std::span<char> query, uint32_t flags, DigestOutput& out) {
  out.digest = std::string_view(query.data(), query.size());
  out.verb = std::to_string(flags);
  out.tags = {{"n", "v"}};
}

TEST(ApplyDigest, FaultsBecomeErrorsAndClearTheOutput) {
  struct Case {
    digestor fn;
    std::string error;
  };
  const std::vector<Case> cases = {
      {&throwsRuntimeError, "panic detected: index out of range"},
      {&throwsBadAlloc, "panic detected: std::bad_alloc"},
      {&throwsInt, "panic detected: unknown fault"},
  };
  for (const Case& c : cases) {
    std::string query = "select 1";
    DigestOutput out;
    // Two of the stubs never touch the output, so this old value can only vanish through
    // applyDigest's own clearing.
    out.verb = "old";
    std::string error;
    EXPECT_FALSE(applyDigest(c.fn, EngineDefaults(), query, 0, out, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(out.digest, "");
    EXPECT_EQ(out.verb, "");
    EXPECT_TRUE(out.tags.empty());
  }
}

TEST(ApplyDigest, PassesQueryAndFlagsThrough) {
  std::string query = "q";
  DigestOutput out;
  std::string error;
  ASSERT_TRUE(applyDigest(&echoes, EngineDefaults(), query, 0x40C20, out, error));
  EXPECT_EQ(out.digest, "q");
  // The stub writes the flag word in decimal, so 0x40C20 must arrive as "265248".
  EXPECT_EQ(out.verb, std::to_string(0x40C20));
  EXPECT_EQ(out.tags, (ov::digest::Tags{{"n", "v"}}));
}

TEST(DigestorTable, RedisEntryDigestsAndGivesNoTags) {
  digestor redis = findDigestor("redis");
  ASSERT_NE(redis, nullptr);
  struct Case {
    std::string query;
    std::string verb;
    std::string digest;
  };
  // A command the table does not know, such as foo, is no fault: applyDigest returns true with an
  // empty verb and digest.
  const std::vector<Case> cases = {
      {"GET user:1000", "get", "get user:?"},
      {"foo bar", "", ""},
      {"", "", ""},
      {"SET k v EX 100", "set", "set k ? ex ?"},
  };
  DigestOutput out;
  // applyDigest clears the output only after a fault, so on success the Redis digestor itself must
  // drop tags left from before.
  out.tags = {{"stale", "tag"}};
  for (const Case& c : cases) {
    std::string query = c.query;
    std::string error;
    ASSERT_TRUE(applyDigest(redis, EngineDefaults(), query, 0xFFFFFFFF, out, error));
    EXPECT_EQ(out.verb, c.verb);
    EXPECT_EQ(out.digest, c.digest);
    EXPECT_TRUE(out.tags.empty());
  }
}

TEST(DigestorTable, RedisDigestsWithTheChosenCommandTable) {
  const digestor classic = findDigestor("redis");
  const digestor current = findDigestor("redis", redis::CommandSet::Current);
  ASSERT_NE(classic, nullptr);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(findDigestor("redis", redis::CommandSet::Classic), classic);
  // The command set is looked at only for the redis mode; the SQL modes fall through to the same
  // table entry.
  for (const char* mode : {"mssql", "mysql", "pgsql"}) {
    EXPECT_EQ(findDigestor(mode, redis::CommandSet::Current), findDigestor(mode)) << mode;
  }
  const struct {
    digestor fn;
    std::string verb;
    std::string digest;
  } cases[] = {{classic, "", ""}, {current, "xadd", "xadd s * f ?"}};
  for (const auto& c : cases) {
    std::string query = "XADD s * f v";
    DigestOutput out;
    std::string error;
    ASSERT_TRUE(applyDigest(c.fn, EngineDefaults(), query, 0, out, error));
    EXPECT_EQ(out.verb, c.verb);
    EXPECT_EQ(out.digest, c.digest);
  }
}

TEST(DigestorTable, UnknownModesHaveNoDigestor) {
  // Mode names match exactly, so a different case or a trailing space finds nothing.
  for (const char* mode : {"", "oracle", "REDIS", "redis "}) {
    EXPECT_EQ(findDigestor(mode), nullptr) << mode;
  }
}

}  // namespace
}  // namespace ov::engine
