#include "digest/pgsql/pgsql.h"

#include <gtest/gtest.h>

#include "digest/flags.h"
#include "digest/wrapper_test_support.h"

namespace ov::digest::pgsql {
namespace {

TEST(CustomDigest, IsDigestWithTheDialectBit) {
  testing::expectWrapsDigest(static_cast<testing::PlainEntry>(&CustomDigest),
                             static_cast<testing::WorkspaceEntry>(&CustomDigest), FlagDialectPgSQL);
}

}  // namespace
}  // namespace ov::digest::pgsql
