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

// The batch form gives each digest's own ID, whatever its neighbours: the
// table above among digests of every length around the block edges, in
// batches longer than the piece hashed at once.
TEST(QueryId, ManyAtOnceEqualsOneByOne) {
  std::vector<std::string> digests;
  for (size_t n = 0; n < 300; ++n) digests.push_back(std::string(n, static_cast<char>('a' + n % 26)));
  for (const IdCase& c : {IdCase{"", 0}, IdCase{"abc", 0}, IdCase{std::string("\0", 1), 0}}) {
    digests.insert(digests.begin() + 100, c.digest);
  }
  for (size_t count : {size_t{0}, size_t{1}, size_t{9}, size_t{256}, size_t{257}, digests.size()}) {
    const std::vector<std::string_view> batch(digests.begin(), digests.begin() + static_cast<long>(count));
    std::vector<uint64_t> ids(count, 0);
    queryIdsOf(batch, ids.data());
    for (size_t i = 0; i < count; ++i) {
      ASSERT_EQ(ids[i], queryIdOf(batch[i])) << "digest " << i << " of " << count;
    }
  }
  std::vector<uint64_t> one(1);
  const std::vector<std::string_view> abc = {"abc"};
  queryIdsOf(abc, one.data());
  EXPECT_EQ(one[0], 0x900150983cd24fb0ULL);
}

TEST(QueryId, LongInput) {
  // MD5 of one million 'a' bytes: 7707d6ae4e027c70eea2a935c2296f21.
  EXPECT_EQ(queryIdOf(std::string(1000000, 'a')), 0x7707d6ae4e027c70ULL);
}

}  // namespace
}  // namespace ov::engine
