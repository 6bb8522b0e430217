/*
 * Checks that the mssql CustomDigest behaves as Digest does with the FlagDialectMSSQL bit added.
 */
#include "digest/mssql/mssql.h"

#include <gtest/gtest.h>

#include "digest/flags.h"
#include "tests/support/dialect_wrapper_check.h"

namespace ov::digest::mssql {
namespace {

TEST(CustomDigest, IsDigestWithTheDialectBit) {
  testing::expectWrapsDigest(CustomDigest, FlagDialectMSSQL);
}

}  // namespace
}  // namespace ov::digest::mssql
