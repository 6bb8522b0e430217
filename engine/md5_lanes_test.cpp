#include "engine/md5_lanes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

namespace ov::engine {
namespace {

Md5Value reference(std::string_view m) {
  Md5Value v;
  MD5(reinterpret_cast<const unsigned char*>(m.data()), m.size(), v.data());
  return v;
}

std::string hex(const Md5Value& v) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : v) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Every width, the widest first; those the processor lacks are left out
// and named, so a run on such a machine says what it did not test.
class EveryWidth : public testing::TestWithParam<Md5Lanes> {
 protected:
  void SetUp() override {
    if (!md5LanesSupported(GetParam())) GTEST_SKIP() << "the processor lacks these lanes";
  }

  // Hashes the batch at this width and compares every value with OpenSSL's,
  // one message at a time.
  void expectReference(const std::vector<std::string_view>& batch, const std::string& what) {
    std::vector<Md5Value> out(batch.size());
    md5Many(batch, out.data(), GetParam());
    for (size_t i = 0; i < batch.size(); ++i) {
      ASSERT_EQ(hex(out[i]), hex(reference(batch[i])))
          << what << ": message " << i << " of " << batch.size() << ", " << batch[i].size() << " bytes";
    }
  }
};

std::string widthName(const testing::TestParamInfo<Md5Lanes>& info) {
  return "lanes" + std::to_string(static_cast<int>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Md5Lanes, EveryWidth, testing::Values(Md5Lanes::Eight, Md5Lanes::Four, Md5Lanes::One),
                         widthName);

std::string randomBytes(std::mt19937_64& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST_P(EveryWidth, KnownValues) {
  struct Case {
    std::string message;
    const char* md5;
  };
  const std::vector<Case> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  std::vector<std::string_view> batch;
  for (const Case& c : cases) batch.push_back(c.message);
  std::vector<Md5Value> out(batch.size());
  md5Many(batch, out.data(), GetParam());
  // The test suite of RFC 1321.
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(hex(out[i]), cases[i].md5) << cases[i].message;
}

// Every length from 0 to past 1,100 bytes, so every block edge (55, 56, 63,
// 64, 119, 120, 127, 128, ...) and the lengths on both sides, in one batch
// whose lanes are refilled at every edge; then alone, one batch per length.
TEST_P(EveryWidth, EveryLengthToPastTheSeventeenthBlock) {
  std::mt19937_64 rng(1321);
  std::vector<std::string> messages;
  for (size_t n = 0; n <= 1110; ++n) messages.push_back(randomBytes(rng, n));
  std::vector<std::string_view> batch(messages.begin(), messages.end());
  expectReference(batch, "ascending lengths");
  std::vector<std::string_view> descending(batch.rbegin(), batch.rend());
  expectReference(descending, "descending lengths");
  for (const std::string& m : messages) expectReference({m}, "alone");
}

// Batches of random size whose messages have lengths drawn from the block
// edges and at random, views at every alignment into one buffer: every lane
// meets messages of other lengths than its neighbours, takes new ones at
// different times and ends the batch alone or beside others.
TEST_P(EveryWidth, MixedLengthsInEveryLane) {
  const size_t edges[] = {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 129, 183, 184, 191, 192, 1023};
  std::mt19937_64 rng(77);
  const std::string pool = randomBytes(rng, 4096);
  for (int trial = 0; trial < 300; ++trial) {
    const size_t count = 1 + rng() % 40;
    std::vector<std::string_view> batch;
    for (size_t i = 0; i < count; ++i) {
      const size_t len = rng() % 3 == 0 ? rng() % 1200 : edges[rng() % std::size(edges)];
      const size_t at = rng() % (pool.size() - len);
      batch.push_back(std::string_view(pool).substr(at, len));
    }
    expectReference(batch, "trial " + std::to_string(trial));
  }
}

// Shapes where the lanes end unevenly: the long message first, last, or in
// one lane while the others run through many short ones; more messages than
// lanes by one; the same message in every lane.
TEST_P(EveryWidth, UnevenBatches) {
  std::mt19937_64 rng(5);
  const std::string longMessage = randomBytes(rng, 1100);
  const std::string mid = randomBytes(rng, 120);
  const std::string shortMessage = randomBytes(rng, 20);
  struct Shape {
    const char* name;
    std::vector<std::string_view> batch;
  };
  std::vector<Shape> shapes = {
      {"empty batch", {}},
      {"long last", {shortMessage, shortMessage, mid, shortMessage, longMessage}},
      {"long first", {longMessage, shortMessage, shortMessage, mid, shortMessage}},
      {"nine with the long last", std::vector<std::string_view>(8, shortMessage)},
      {"same in every lane", std::vector<std::string_view>(16, mid)},
      {"two long at the end", {shortMessage, mid, longMessage, longMessage}},
  };
  shapes[3].batch.push_back(longMessage);
  Shape manyShort{"one long beside many short", {longMessage}};
  for (int i = 0; i < 200; ++i) manyShort.batch.push_back(i % 3 == 0 ? std::string_view(mid) : shortMessage);
  shapes.push_back(manyShort);
  for (const Shape& s : shapes) expectReference(s.batch, s.name);
}

TEST(Md5Lanes, WidestIsSupportedAndOneAlwaysIs) {
  EXPECT_TRUE(md5LanesSupported(widestMd5Lanes()));
  EXPECT_TRUE(md5LanesSupported(Md5Lanes::One));
#if defined(__x86_64__)
  EXPECT_NE(widestMd5Lanes(), Md5Lanes::One) << "every x86-64 has SSE2";
#endif
}

}  // namespace
}  // namespace ov::engine
