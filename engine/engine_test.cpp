/*
 * Tests engines built from options and the digests made with them. Most tests run a shared set of
 * sample queries through digestAll and compare the list of outcomes with one from a reference
 * digester, which covers threads, differing settings and the batch path. The others check how
 * options become settings and which message each refused option gives.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/query_id.h"

namespace ov::engine {
namespace {

// A failed creation is recorded as a test failure with the engine's message, and null is still
// returned.
std::unique_ptr<Engine> make(const OptionList& options) {
  std::string error;
  std::unique_ptr<Engine> engine = Engine::create(options, error);
  EXPECT_NE(engine, nullptr) << error;
  return engine;
}

// Queries whose digests depend on every kind of setting.
std::vector<std::string> sampleQueries() {
  std::vector<std::string> queries;
  // Each query varies in several places: i = 100 gives app=svc1, table tmp_100 and LIMIT 0. The
  // count of 300 is above the 256 digests that queryIds hashes as one piece.
  for (int i = 0; i < 300; ++i) {
    queries.push_back("/* app=svc" + std::to_string(i % 3) + " */ SELECT a, b FROM tmp_" + std::to_string(i) +
                      " t JOIN orders o ON o.id = t.id WHERE t.x = " + std::to_string(i) +
                      " AND t.y IN (1, 2, 3) ORDER BY a LIMIT " + std::to_string(i % 50));
  }
  // Several statements in one text, and the empty text below, cover the edges of the input.
  queries.push_back("select 1; select 2; update t set a = 1 where b = 2");
  queries.push_back("");
  return queries;
}

// Owns its strings, since the digest in a result is a view that the next query invalidates.
struct Outcome {
  uint64_t id = 0;
  std::string digest;
  std::string verb;
  bool ok = false;

  // Memberwise equality lets whole lists of outcomes be compared at once.
  bool operator==(const Outcome&) const = default;
};

// Reads ID, digest and verb right after each query, before the next call overwrites them. A fault
// is recorded through ok instead of ending the run.
std::vector<Outcome> digestAll(Digester& digester, const std::vector<std::string>& queries) {
  std::vector<Outcome> out;
  std::string error;
  for (const std::string& q : queries) {
    Outcome o;
    o.ok = digester.digestCopy(q, error);
    o.id = digester.id();
    o.digest = std::string(digester.result().digest);
    o.verb = digester.result().verb;
    out.push_back(std::move(o));
  }
  return out;
}

TEST(Engine, TheIdIsTheMd5OfTheDigest) {
  const auto engine = make({{"mode", "mysql"}});
  Digester digester(*engine);
  std::string error;
  ASSERT_TRUE(digester.digestCopy("SELECT * FROM t WHERE id = 42", error)) << error;
  // Letters are lowered, the spaces around = are dropped and 42 becomes the marker.
  EXPECT_EQ(digester.result().digest, "select * from t where id=?");
  EXPECT_EQ(digester.id(), queryIdOf("select * from t where id=?"));
  EXPECT_EQ(engine->mode(), "mysql");
}

TEST(Engine, OptionsBecomeTheEnginesOwnSettings) {
  const auto engine = make({{"max-digest-length", "70000"},
                            {"digest-stopwords", "limit,union"},
                            {"digest-pfx-collapse", "x_"},
                            {"digest-flag-triggers", " Foo  BAR "},
                            {"trigger-flags", "both"},
                            {"strip-columns-regexp", "^a"},
                            {"strip-columns-regexp-select", "^s"}});
  const digest::EngineSettings& s = engine->settings();
  EXPECT_EQ(engine->mode(), "mssql");
  // The 70000 asked for is above the cap, so clampDigestLength brings it down to the cap.
  EXPECT_EQ(s.MaxDigestLength, kMaxDigestLengthCap);
  EXPECT_EQ(s.StopWords.strings(), (std::vector<std::string>{"limit", "union"}));
  EXPECT_EQ(s.CollapsePrefixes.strings(), (std::vector<std::string>{"x_"}));
  // Trigger texts are lowered and the two inner spaces become one, while a space at either end is
  // kept.
  EXPECT_EQ(s.TriggerTexts.strings(), (std::vector<std::string>{" foo bar "}));
  // The flag word reaches the settings because trigger texts were given too; configFromOptions
  // sets both together or neither.
  EXPECT_EQ(s.TriggerFlags, 0x1002A0u);
  // A per-verb expression replaces the general one for its verb only.
  EXPECT_EQ(digest::regexpPattern(s.SelectColumnsRegexp), "^s");
  // The general expression was applied to all verbs first, and only the select one was then
  // replaced.
  EXPECT_EQ(digest::regexpPattern(s.InsertColumnsRegexp), "^a");
  EXPECT_EQ(digest::regexpPattern(s.UpdateColumnsRegexp), "^a");
  // An engine without the options keeps the tool's defaults.
  const auto plain = make({});
  EXPECT_EQ(plain->settings().MaxDigestLength, 2048);
  EXPECT_EQ(plain->settings().CollapsePrefixes.strings(), (std::vector<std::string>{"temp_", "tmp_"}));
  EXPECT_TRUE(plain->settings().StopWords.empty());
}

// redis-commands chooses the table of the redis mode; the classic table
// stays the default, and the SQL modes do not use either.
TEST(Engine, RedisCommandsChoosesTheCommandTable) {
  // GETDEL tells the tables apart: the classic one does not know it and gives an empty digest. The
  // last two cases swap the options, as their order must not matter.
  const struct {
    OptionList options;
    redis::CommandSet set;
    std::string digest;
  } cases[] = {
      {{{"mode", "redis"}}, redis::CommandSet::Classic, ""},
      {{{"mode", "redis"}, {"redis-commands", "classic"}}, redis::CommandSet::Classic, ""},
      {{{"mode", "redis"}, {"redis-commands", "current"}}, redis::CommandSet::Current, "getdel cache:?"},
      {{{"redis-commands", "current"}, {"mode", "redis"}}, redis::CommandSet::Current, "getdel cache:?"},
  };
  for (const auto& c : cases) {
    const auto engine = make(c.options);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->redisCommands(), c.set);
    Digester digester(*engine);
    std::string error;
    // An unknown command still counts as success, so the empty digest has to be checked apart from
    // the return value.
    ASSERT_TRUE(digester.digestCopy("GETDEL cache:17", error)) << error;
    EXPECT_EQ(digester.result().digest, c.digest);
    // GET is known to both tables. Running it on the same digester also shows that an empty result
    // does not affect the next one.
    ASSERT_TRUE(digester.digestCopy("GET cache:17", error)) << error;
    EXPECT_EQ(digester.result().digest, "get cache:?");
  }
  const auto sql = make({{"mode", "mysql"}, {"redis-commands", "current"}});
  const auto plainSql = make({{"mode", "mysql"}});
  Digester a(*sql), b(*plainSql);
  // Compares IDs, digests and verbs, so an effect of the Redis option on SQL digesting would show
  // in one of them.
  EXPECT_EQ(digestAll(a, sampleQueries()), digestAll(b, sampleQueries()));

  std::string error;
  // Choices are matched by case, so Current is refused by the parser before an engine is built.
  EXPECT_EQ(Engine::create(OptionList{{"redis-commands", "Current"}}, error), nullptr);
  EXPECT_EQ(error, "invalid value \"Current\" for flag -redis-commands: value not allowed; choices: classic, current");
}

TEST(Engine, RefusesWhatTheToolRefuses) {
  // The cases stop at different stages of create(): the parser refuses the mode, the front-end
  // check refuses threads, compiling refuses the expression, and the name check refuses the
  // leading dash.
  const std::pair<OptionList, std::string> cases[] = {
      {{{"mode", "oracle"}}, "invalid value \"oracle\" for flag -mode: value not allowed"},
      {{{"threads", "2"}}, "option -threads belongs to the tool's input and output, not to an engine"},
      {{{"strip-columns-regexp-insert", "("}}, "Invalid strip-columns-regexp-insert regexp \"(\": "},
      {{{"-mode", "mysql"}}, "invalid option name \"-mode\""},
  };
  for (const auto& [options, message] : cases) {
    std::string error;
    EXPECT_EQ(Engine::create(options, error), nullptr);
    // Only the start is compared, because the detail after the regexp message comes from the
    // expression compiler.
    EXPECT_EQ(error.substr(0, message.size()), message);
  }
  // A configuration filled by hand bypasses the option parser, so here the digestor lookup reports
  // the unknown mode.
  EngineConfig config;
  config.mode = "oracle";
  std::string error;
  EXPECT_EQ(Engine::create(std::move(config), error), nullptr);
  EXPECT_EQ(error, "no digestor for mode \"oracle\"");
}

// One engine, many threads, each with its digester: every thread gets what
// one thread gets.
TEST(Engine, OneEngineSharedByThreads) {
  const auto engine = make({{"mode", "mysql"}, {"digest-stopwords", "limit"}, {"collapse-where-conditions", "always"}});
  const std::vector<std::string> queries = sampleQueries();
  Digester reference(*engine);
  // The expected outcomes are made on one thread before the others start.
  const std::vector<Outcome> want = digestAll(reference, queries);
  // Sized in advance, as each thread keeps a reference to its element; growing the vector later
  // would invalidate those references.
  std::vector<std::vector<Outcome>> got(4);
  std::vector<std::thread> threads;
  for (auto& slot : got) {
    // Each thread writes only its own slot and shares just the engine and the queries, which are
    // read and not changed, so no lock is needed.
    threads.emplace_back([&engine, &queries, &slot] {
      Digester digester(*engine);
      // Repeating the run reuses the digester's storage; the slot keeps the outcomes of the last
      // round.
      for (int round = 0; round < 3; ++round) slot = digestAll(digester, queries);
    });
  }
  // Joining must come before the comparison, which reads what the threads wrote.
  for (std::thread& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, want);
}

// Two engines whose settings differ in everything a setting can hold, used
// at the same time from two threads: each gets its own engine's results.
TEST(Engine, TwoEnginesWithDifferentSettingsAtTheSameTime) {
  // The two engines differ in mode, length limit and the rest of their options, so settings
  // leaking from one to the other should change some outcome.
  const auto narrow = make({{"mode", "mysql"},
                            {"max-digest-length", "60"},
                            {"digest-stopwords", "join"},
                            {"digest-pfx-collapse", "ord"},
                            {"digest-protect-regexp", "^app"}});
  const auto wide = make({{"mode", "pgsql"},
                          {"max-digest-length", "5000"},
                          {"collapse-tables-regexp-select", "join"},
                          {"digest-flag-triggers", "limit"},
                          {"trigger-flags", "collapse-columns"}});
  const std::vector<std::string> queries = sampleQueries();
  Digester narrowAlone(*narrow), wideAlone(*wide);
  const std::vector<Outcome> wantNarrow = digestAll(narrowAlone, queries);
  const std::vector<Outcome> wantWide = digestAll(wideAlone, queries);
  // Guards the test itself: if both engines gave the same outcomes, a mix-up between them could
  // not be seen.
  ASSERT_NE(wantNarrow, wantWide);

  std::vector<Outcome> gotNarrow, gotWide;
  // Each thread builds its own digester, as a digester must not be shared, and the rounds make the
  // two runs likely to overlap.
  std::thread a([&] {
    Digester d(*narrow);
    for (int round = 0; round < 3; ++round) gotNarrow = digestAll(d, queries);
  });
  std::thread b([&] {
    Digester d(*wide);
    for (int round = 0; round < 3; ++round) gotWide = digestAll(d, queries);
  });
  a.join();
  b.join();
  EXPECT_EQ(gotNarrow, wantNarrow);
  EXPECT_EQ(gotWide, wantWide);
}

// The batch path gives every query the digest, verb and ID that digesting
// it alone gives: digests left in the caller's buffers (the SQL modes) and
// digests built elsewhere and copied (Redis, markers longer than what they
// stand for), queued in place or from copies, over more queries than one
// piece of the hash, and with the queue reused batch after batch.
TEST(Engine, BatchPathGivesTheIdsOfOneByOne) {
  // The 302 samples and the 8 texts below make 310 queries, which queryIds splits into one piece
  // of 256 and a rest of 54.
  std::vector<std::string> queries = sampleQueries();
  for (const char* q : {"select a from t", "SELECT x, y FROM u", "insert into t (a) values (1)", "GET user:1000",
                        "SET k v EX 10", "HMSET h a 1 b 2", "unknown command", "   "}) {
    queries.push_back(q);
  }
  // All texts go to all engines, so Redis commands also pass through the SQL modes and SQL through
  // Redis. Each must digest without a fault, even when the result is empty.
  const std::vector<OptionList> engines = {
      {{"mode", "mysql"}},
      {{"mode", "pgsql"}, {"strip-select-columns", "always"}, {"strip-insert-columns", "always"}},
      {{"mode", "mssql"}, {"max-digest-length", "40"}},
      {{"mode", "redis"}},
  };
  for (const OptionList& options : engines) {
    // Each list begins with its mode, so the trace shows the mode's name.
    SCOPED_TRACE(options.front().second);
    const auto engine = make(options);
    Digester reference(*engine);
    const std::vector<Outcome> want = digestAll(reference, queries);

    Digester batch(*engine);
    std::string error;
    for (bool copies : {false, true}) {
      SCOPED_TRACE(copies ? "queued from copies" : "queued in place");
      std::vector<std::string> buffers = queries;  // digested in place: kept until hashed
      for (int round = 0; round < 2; ++round) {
        std::vector<Outcome> got;
        for (size_t i = 0; i < queries.size(); ++i) {
          // queue() may leave views into buffers[i], while queueCopy() takes the constant text and
          // keeps its own copy of the digest.
          const bool ok = copies ? batch.queueCopy(queries[i], error) : batch.queue(buffers[i], error);
          ASSERT_TRUE(ok) << error;
          // Digest and verb are copied before the next call replaces them. The ID stays 0 until
          // the whole batch is hashed.
          got.push_back({0, std::string(batch.result().digest), batch.result().verb, ok});
        }
        ASSERT_EQ(batch.queued(), queries.size());
        const std::span<const uint64_t> ids = batch.hashQueue();
        ASSERT_EQ(ids.size(), queries.size());
        // IDs come back in queue order, and with no failures the i-th one belongs to query i.
        for (size_t i = 0; i < ids.size(); ++i) got[i].id = ids[i];
        EXPECT_EQ(got, want);
        // The second round needs an empty queue, or its IDs would not start at index 0.
        EXPECT_EQ(batch.queued(), 0u);
        // Digesting overwrote the buffers, so the texts are restored for the next round. This has
        // to wait until after hashQueue(), since queued views point into them.
        buffers = queries;
      }
    }

    // Filled with 1 so that an entry queryIds never wrote stands out from the expected ID.
    std::vector<uint64_t> ids(queries.size(), 1);
    size_t failures = 0;
    // The first 256 IDs are placed inside the loop and the other 54 by the call after it. The
    // failure callback counts and returns true, which tells queryIds to go on.
    batch.queryIds(
        queries.size(), [&](size_t i) { return std::string_view(queries[i]); }, ids.data(),
        [&](size_t, std::string_view) { return ++failures, true; });
    EXPECT_EQ(failures, 0u);
    // Names the query on a mismatch, since an index alone would say little.
    for (size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(ids[i], want[i].id) << queries[i];
  }
}

}  // namespace
}  // namespace ov::engine
