#include "engine/query_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::engine {
namespace {

struct IdCase {
  std::string digest;
  uint64_t id;
};

TEST(QueryId, FirstEightBytesOfMd5BigEndian) {
  const std::vector<IdCase> cases = {
      {"", 0xd41d8cd98f00b204ULL},
      {"abc", 0x900150983cd24fb0ULL},
      {"get user:?", 0x0afb06133cc99d5cULL},
      {"a", 0x0cc175b9c0f1b6a8ULL},
      {std::string("\0", 1), 0x93b885adfe0da089ULL},
      {"abc ", 0x28a53e303da9f574ULL},  // no trimming before hashing
  };
  // Twice over, so state left behind by one digest would show.
  for (int round = 0; round < 2; ++round) {
    for (const IdCase& c : cases) {
      EXPECT_EQ(queryIdOf(c.digest), c.id) << testing::PrintToString(c.digest);
    }
  }
}

TEST(QueryId, LongInput) {
  // MD5 of one million 'a' bytes: 7707d6ae4e027c70eea2a935c2296f21.
  EXPECT_EQ(queryIdOf(std::string(1000000, 'a')), 0x7707d6ae4e027c70ULL);
}

}  // namespace
}  // namespace ov::engine
