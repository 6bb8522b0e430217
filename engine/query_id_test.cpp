#include "engine/query_id.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// The reference the hand-written MD5 is held against.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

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

// The RFC 1321 test suite.
TEST(QueryId, ReferenceValues) {
  const std::vector<IdCase> cases = {
      {"message digest", 0xf96b697d7cb7938dULL},
      {"abcdefghijklmnopqrstuvwxyz", 0xc3fcd3d76192e400ULL},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 0xd174ab98d277d9f5ULL},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", 0x57edf4a22be3c955ULL},
  };
  for (const IdCase& c : cases) EXPECT_EQ(queryIdOf(c.digest), c.id) << c.digest;
}

uint64_t referenceId(std::string_view text) {
  unsigned char value[MD5_DIGEST_LENGTH];
  MD5(reinterpret_cast<const unsigned char*>(text.data()), text.size(), value);
  uint64_t id = 0;
  for (int i = 0; i < 8; ++i) id = (id << 8) | value[i];
  return id;
}

// Every length up to three blocks and a half, so that each way the padding
// falls (room for the length in the last block or not, a block boundary
// exactly) is met, with every byte value in the input.
TEST(QueryId, SameAsOpenSslAtEveryLength) {
  std::mt19937 rng(20261216);
  for (size_t length = 0; length <= 224; ++length) {
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(rng());
    EXPECT_EQ(queryIdOf(text), referenceId(text)) << "length " << length;
  }
}
}  // namespace
}  // namespace ov::engine
