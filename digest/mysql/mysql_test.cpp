#include "digest/mysql/mysql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digest/flags.h"
#include "digest/settings.h"

namespace ov::digest::mysql {
namespace {

// CustomDigest is Digest with the dialect bit added; every result passes
// through unchanged.
TEST(CustomDigest, IsDigestWithTheDialectBit) {
  Settings() = EngineSettings{};
  Settings().DigestOutputLimit = 40;
  const std::vector<std::pair<std::string, uint32_t>> cases = {
      {"select \"x\", `y`, [z], $1, $$q$$ from t # c\n where a = 1 -- d\n", 0},
      {"SELECT a, b, c FROM t WHERE x IN (1,2) AND y = 'z' /* app=web */", FlagStripSelectColumns},
      {"select 1 /* a */; select 2, 'a long literal', bbbbbbbbbbbbbbbbbbbbbbbb", FlagCollectComments},
      {"select 1; select 2", FlagTruncateMultiStatements | FlagDialectMySQL},
  };
  for (const auto& [query, flags] : cases) {
    std::string a = query, b = query;
    const DigestResult ra = CustomDigest(a, flags);
    const DigestResult rb = Digest(b, flags | FlagDialectMySQL);
    EXPECT_EQ(ra.digest, rb.digest) << query;
    EXPECT_EQ(ra.digest.data(), a.data());
    EXPECT_EQ(ra.verb, rb.verb) << query;
    EXPECT_EQ(ra.tags, rb.tags) << query;
    EXPECT_EQ(ra.truncated, rb.truncated) << query;
    EXPECT_EQ(ra.comments, rb.comments) << query;
  }
  Settings() = EngineSettings{};
}

}  // namespace
}  // namespace ov::digest::mysql
