/*
 * Checks that the mysql CustomDigest behaves as Digest does with the FlagDialectMySQL bit added.
 */
#include "digest/mysql/mysql.h"

#include <gtest/gtest.h>

#include "digest/flags.h"
#include "tests/support/dialect_wrapper_check.h"

namespace ov::digest::mysql {
namespace {

TEST(CustomDigest, IsDigestWithTheDialectBit) {
  testing::expectWrapsDigest(CustomDigest, FlagDialectMySQL);
}

}  // namespace
}  // namespace ov::digest::mysql
