/*
 * Checks that the pgsql CustomDigest behaves as Digest does with the FlagDialectPgSQL bit added.
 */
#include "digest/pgsql/pgsql.h"

#include <gtest/gtest.h>

#include "digest/flags.h"
#include "tests/support/dialect_wrapper_check.h"

namespace ov::digest::pgsql {
namespace {

TEST(CustomDigest, IsDigestWithTheDialectBit) {
  testing::expectWrapsDigest(CustomDigest, FlagDialectPgSQL);
}

}  // namespace
}  // namespace ov::digest::pgsql
