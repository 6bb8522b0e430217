#pragma once

// Shared check for the dialect entry points: CustomDigest is Digest with the
// dialect bit added, in both forms (a reused Workspace and result, and
// storage of its own), and every result passes through unchanged.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "digest/digest.h"
#include "digest/flags.h"
#include "digest/settings.h"
#include "digest/workspace.h"

namespace ov::digest::testing {

inline void expectSameResult(const DigestResult& got, const DigestResult& want, const std::string& query) {
  EXPECT_EQ(got.digest, want.digest) << query;
  EXPECT_EQ(got.verb, want.verb) << query;
  EXPECT_EQ(got.tags, want.tags) << query;
  EXPECT_EQ(got.truncated, want.truncated) << query;
  EXPECT_EQ(got.comments, want.comments) << query;
}

template <class Entry>
void expectWrapsDigest(const Entry& entry, uint32_t dialectBit) {
  EngineSettings settings;
  settings.DigestOutputLimit = 40;
  const std::vector<std::pair<std::string, uint32_t>> cases = {
      {"select \"x\", `y`, [z], $1, $$q$$ from t # c\n where a = 1 -- d\n", 0},
      {"SELECT a, b, c FROM t WHERE x IN (1,2) AND y = 'z' /* app=web */", FlagStripSelectColumns},
      {"select 1 /* a */; select 2, 'a long literal', bbbbbbbbbbbbbbbbbbbbbbbb", FlagCollectComments},
      {"select 1; select 2", FlagTruncateMultiStatements | dialectBit},
  };
  Workspace ws;
  DigestResult reused;
  for (const auto& [query, flags] : cases) {
    std::string a = query, b = query, c = query;
    const DigestResult want = Digest(b, flags | dialectBit, {}, settings);
    const DigestResult plainResult = entry(a, flags, {}, settings);
    EXPECT_EQ(plainResult.digest.data(), a.data());
    expectSameResult(plainResult, want, query);
    entry(c, flags, {}, ws, settings, reused);
    EXPECT_EQ(reused.digest.data(), c.data());
    expectSameResult(reused, want, query);
  }
}

}  // namespace ov::digest::testing
