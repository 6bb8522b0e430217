// The C library through its public header only.

#include "ovqueryid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct EngineFree {
  void operator()(ovqid_engine* e) const { ovqid_engine_free(e); }
};
using EnginePtr = std::unique_ptr<ovqid_engine, EngineFree>;
using Options = std::vector<std::pair<std::string, std::string>>;

// Builds an engine; on failure returns null and the message in error.
EnginePtr make(const Options& options, std::string* error = nullptr) {
  // The pointers borrow the strings in options, which stay alive through the call; the loop binds
  // by reference, as a copy's c_str() would be gone after each turn.
  std::vector<const char*> names, values;
  for (const auto& [n, v] : options) {
    names.push_back(n.c_str());
    values.push_back(v.c_str());
  }
  char* message = nullptr;
  EnginePtr engine(ovqid_engine_new(names.data(), values.data(), options.size(), &message));
  // A message is set only on failure, and it belongs to the caller: it is copied into error if
  // wanted and freed in either case.
  if (message != nullptr) {
    if (error != nullptr) *error = message;
    ovqid_string_free(message);
  }
  return engine;
}

// Goes by length because result texts from a batch are not NUL-terminated and others may hold NUL
// bytes.
std::string str(const char* p, size_t n) { return std::string(p, n); }

TEST(OvQueryIdC, DigestsAsTheTool) {
  struct Case {
    Options options;
    std::string query;
    std::string digest, verb, tagsText;
    uint64_t id;  // 0: not checked
  };
  const Case cases[] = {
      // The tool's default mode is mssql.
      {{}, "SELECT * FROM t WHERE id = 42", "select * from t where id=?", "select", "",
       0x74f34faaab403184},
      {{{"mode", "redis"}}, "GET user:42", "get user:?", "get", "", 0x0afb06133cc99d5c},
      // The current command table knows the commands classic does not.
      {{{"mode", "redis"}}, "XADD orders * item book", "", "", "", 0xd41d8cd98f00b204},
      {{{"mode", "redis"}, {"redis-commands", "current"}}, "XADD orders * item book", "xadd orders * item ?",
       "xadd", "", 0},
      {{{"mode", "mysql"}}, "/* app=billing,route=/pay */ SELECT `a` FROM t WHERE x IN (1,2,3)",
       "", "select", "app:billing_route_pay", 0x70b13987bf6050c6},
      {{{"mode", "pgsql"}, {"truncate-multi-statements", "always"}}, "select 1; select 2", "", "select",
       "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    std::string error;
    EnginePtr engine = make(c.options, &error);
    ASSERT_TRUE(engine) << error;
    ovqid_result r;
    ASSERT_EQ(ovqid_digest(engine.get(), c.query.data(), c.query.size(), &r), 0);
    EXPECT_EQ(r.error, nullptr);
    // An empty expected digest means it is not compared. The pgsql row also has ID 0, so for it
    // only the verb, the tags text and the agreement of both calls count.
    if (!c.digest.empty()) {
      EXPECT_EQ(str(r.digest, r.digest_len), c.digest);
    }
    EXPECT_EQ(str(r.verb, r.verb_len), c.verb);
    EXPECT_EQ(str(r.tags_text, r.tags_text_len), c.tagsText);
    if (c.id != 0) {
      EXPECT_EQ(r.id, c.id);
    }
    uint64_t id = 0;
    // The texts of r are compared before this call, which digests again on the same engine; r.id
    // is a plain value and stays good.
    ASSERT_EQ(ovqid_query_id(engine.get(), c.query.data(), c.query.size(), &id), 0);
    EXPECT_EQ(id, r.id);
  }
}

TEST(OvQueryIdC, TagsAndModeAndFlags) {
  EnginePtr engine = make({{"mode", "mysql"},
                           {"strip-select-columns", "always"},
                           {"digest-tags", "both"},
                           {"truncate-multi-statements", "always"}});
  ASSERT_TRUE(engine);
  EXPECT_STREQ(ovqid_engine_mode(engine.get()), "mysql");
  EXPECT_EQ(ovqid_engine_flags(engine.get()), 0x40C20u);
  EnginePtr plain = make({{"mode", "mysql"}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(ovqid_engine_flags(plain.get()), 0u);
  const std::string q = "/* k=v k2=v2 */ delete from t";
  ovqid_result r;
  ASSERT_EQ(ovqid_digest(plain.get(), q.data(), q.size(), &r), 0);
  ASSERT_EQ(r.tag_count, 2u);
  EXPECT_EQ(str(r.tags[0].name, r.tags[0].name_len), "k");
  EXPECT_EQ(str(r.tags[1].name, r.tags[1].name_len), "k2");
  EXPECT_EQ(str(r.tags[1].value, r.tags[1].value_len), "v2");
  std::string text;
  // Builds "k:v,k2:v2" from the tag array, so the test ties tags_text to the same tags in the same
  // order.
  for (size_t i = 0; i < r.tag_count; ++i) {
    if (i > 0) text += ",";
    text += str(r.tags[i].name, r.tags[i].name_len) + ":" + str(r.tags[i].value, r.tags[i].value_len);
  }
  EXPECT_EQ(str(r.tags_text, r.tags_text_len), text);
}

// Bad options give the tool's messages and no engine.
TEST(OvQueryIdC, BadOptionsAreRefusedWithTheToolsMessages) {
  // Each text needs to be only the start of the message; those ending in ": " go on with a reason
  // this test leaves open.
  const std::pair<Options, std::string> cases[] = {
      {{{"mode", "oracle"}}, "invalid value \"oracle\" for flag -mode: value not allowed"},
      {{{"redis-commands", "latest"}}, "invalid value \"latest\" for flag -redis-commands: value not allowed"},
      {{{"max-digest-length", "ten"}}, "invalid value \"ten\" for flag -max-digest-length: "},
      {{{"no-such-option", "1"}}, "flag provided but not defined: -no-such-option"},
      {{{"digest-protect-regexp", "("}}, "Invalid digest-protect-regexp regexp \"(\": "},
      {{{"strip-columns-regexp-update", "a[" }}, "Invalid strip-columns-regexp-update regexp \"a[\": "},
      {{{"show-digest", "true"}}, "option -show-digest belongs to the tool's input and output"},
      {{{"", "x"}}, "invalid option name \"\""},
      {{{"mode=mysql", "x"}}, "invalid option name \"mode=mysql\""},
      {{{"config-file", "/etc/passwd"}}, "flag provided but not defined: -config-file"},
  };
  for (const auto& [options, message] : cases) {
    std::string error;
    EnginePtr engine = make(options, &error);
    EXPECT_FALSE(engine);
    EXPECT_EQ(error.substr(0, message.size()), message);
  }
  // A null error pointer is allowed.
  const char* name = "mode";
  const char* value = "nope";
  EXPECT_EQ(ovqid_engine_new(&name, &value, 1, nullptr), nullptr);
  // The names array itself is null here, so the count of 1 must be refused before an element is
  // read.
  EXPECT_EQ(ovqid_engine_new(nullptr, nullptr, 1, nullptr), nullptr);
}

TEST(OvQueryIdC, BadArgumentsFailWithoutACrash) {
  EnginePtr engine = make({});
  ASSERT_TRUE(engine);
  ovqid_result r;
  // Starts at 1 so that the 0 seen below proves ovqid_query_id writes it before it rejects the
  // null engine.
  uint64_t id = 1;
  EXPECT_EQ(ovqid_digest(nullptr, "x", 1, &r), -1);
  EXPECT_EQ(ovqid_digest(engine.get(), nullptr, 3, &r), -1);
  EXPECT_STREQ(r.error, "null text with a non-zero length");
  EXPECT_EQ(ovqid_digest(engine.get(), "x", 1, nullptr), -1);
  EXPECT_EQ(ovqid_query_id(engine.get(), "x", 1, nullptr), -1);
  EXPECT_EQ(ovqid_query_id(nullptr, "x", 1, &id), -1);
  EXPECT_EQ(id, 0u);
  // With two texts announced and no arrays, the return value counts both as failed.
  EXPECT_EQ(ovqid_query_ids(engine.get(), nullptr, nullptr, 2, nullptr, nullptr), 2u);
  EXPECT_STREQ(ovqid_engine_last_error(nullptr), "null engine");
  // An empty text, and texts with NUL and high bytes, are digested.
  EXPECT_EQ(ovqid_digest(engine.get(), nullptr, 0, &r), 0);
  static constexpr char kOdd[] = "select '\0\xff\xfe' from t";
  // The length is given because a string built from the literal alone would stop at the NUL; minus
  // 1 drops the terminator.
  const std::string odd(kOdd, sizeof kOdd - 1);
  EXPECT_EQ(ovqid_digest(engine.get(), odd.data(), odd.size(), &r), 0);
  EXPECT_STREQ(ovqid_engine_last_error(engine.get()), "");
}

// Batches give what single calls give; lens may be left out for
// NUL-terminated texts; results of a batch all stay valid together.
TEST(OvQueryIdC, BatchesMatchSingleCalls) {
  EnginePtr engine = make({{"mode", "mysql"}, {"digest-tags", "name"}});
  ASSERT_TRUE(engine);
  const std::vector<std::string> texts = {"select 1", "/* App=x */ update t set a = 2 where b = 'q'",
                                          "", "insert into t values (1),(2),(3)",
                                          "/* k=v k2=v2 */ delete from t"};
  std::vector<const char*> ptrs;
  std::vector<size_t> lens;
  for (const auto& t : texts) {
    ptrs.push_back(t.c_str());
    lens.push_back(t.size());
  }
  std::vector<ovqid_result> singles;
  std::vector<std::string> digests, tags;
  // The pointers kept in singles go stale when the engine digests the next text, so digest and
  // tags are copied as strings and only the IDs are read from singles later.
  for (const auto& t : texts) {
    ovqid_result r;
    ASSERT_EQ(ovqid_digest(engine.get(), t.data(), t.size(), &r), 0);
    singles.push_back(r);
    digests.emplace_back(r.digest, r.digest_len);
    tags.emplace_back(r.tags_text, r.tags_text_len);
  }
  std::vector<uint64_t> ids(texts.size());
  std::vector<unsigned char> ok(texts.size());
  // Here lens is null, so lengths come from strlen, giving 0 for the empty third text; the next
  // batch passes lens, and both must agree with the single calls.
  EXPECT_EQ(ovqid_query_ids(engine.get(), ptrs.data(), nullptr, texts.size(), ids.data(), ok.data()), 0u);
  std::vector<ovqid_result> many(texts.size());
  EXPECT_EQ(ovqid_digest_many(engine.get(), ptrs.data(), lens.data(), texts.size(), many.data()), 0u);
  // Reading all results after the whole batch proves that earlier ones survived later texts being
  // appended.
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(ids[i], singles[i].id);
    EXPECT_EQ(ok[i], 1);
    EXPECT_EQ(many[i].id, singles[i].id);
    EXPECT_EQ(str(many[i].digest, many[i].digest_len), digests[i]);
    EXPECT_EQ(str(many[i].tags_text, many[i].tags_text_len), tags[i]);
  }
  ASSERT_EQ(many[4].tag_count, 2u);
  // With digest-tags set to name, the tag's name comes out as "k_", whereas the engine with only a
  // mode in TagsAndModeAndFlags gives "k2".
  EXPECT_EQ(str(many[4].tags[1].name, many[4].tags[1].name_len), "k_");
}

// Every engine owns its settings: engines whose options differ in each
// setting live side by side and, used in turns, each gives the tool's
// digest for its options.
TEST(OvQueryIdC, EnginesWithDifferentSettingsLiveSideBySide) {
  const std::string query =
      "SELECT a, b FROM tmp_12345 t JOIN orders o ON o.id = t.id WHERE t.x = 1 AND t.y = 'z' "
      "ORDER BY a LIMIT 10";
  const std::string full = "select a, b from tmp_? t join orders o on o.id=t.id where t.x=? and t.y=? order by a limit ?";
  const std::string tables = "select a, b from <tables: orders, t> where t.x=? and t.y=? order by a limit ?";
  // The first and last rows expect the same text: mysql and the default mode agree on this query.
  // With max-digest-length 30 the expected text has 29 bytes, the thirtieth of the full digest
  // being the space after join.
  const std::pair<Options, std::string> cases[] = {
      {{{"mode", "mysql"}}, full},
      {{{"mode", "mysql"}, {"max-digest-length", "30"}}, "select a, b from tmp_? t join"},
      {{{"mode", "mysql"}, {"digest-stopwords", "order"}}, "select a, b from tmp_? t join order"},
      {{{"mode", "mysql"}, {"digest-pfx-collapse", "ord"}},
       "select a, b from tmp_? t join ord? o on o.id=t.id where t.x=? and t.y=? ord? by a limit ?"},
      {{{"mode", "mysql"}, {"collapse-where-cond-regexp", "orders"}},
       "select a, b from tmp_? t join orders o on o.id=t.id where <conditions> order by a limit ?"},
      {{{"mode", "mysql"}, {"collapse-tables-regexp-select", "join"}}, tables},
      {{{"mode", "mysql"}, {"digest-flag-triggers", "JOIN"}, {"trigger-flags", "collapse-tables"}}, tables},
      {{}, full},
  };
  // All engines are built before the first digest and stay alive to the end, so a setting shared
  // between them would show up in another's digest.
  std::vector<EnginePtr> engines;
  for (const auto& [options, digest] : cases) {
    std::string error;
    engines.push_back(make(options, &error));
    ASSERT_TRUE(engines.back()) << error;
  }
  // Twice round, so that no engine's digest is left over for the next.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < engines.size(); ++i) {
      SCOPED_TRACE(i);
      ovqid_result r;
      ASSERT_EQ(ovqid_digest(engines[i].get(), query.data(), query.size(), &r), 0);
      EXPECT_EQ(str(r.digest, r.digest_len), cases[i].second);
    }
  }
  // A bad regular expression is still reported as such.
  std::string error;
  EXPECT_FALSE(make({{"collapse-where-cond-regexp", "("}}, &error));
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(error.rfind("Invalid collapse-where-cond-regexp regexp", 0), 0u) << error;
}

// The library reports the version of the release it comes with.
TEST(OvQueryIdC, VersionIsTheProjectVersion) {
  // The function, the string macro and the three number macros are each held against
  // OV_PROJECT_VERSION, so changing one of them alone fails the test.
  EXPECT_STREQ(ovqid_version(), OV_PROJECT_VERSION);
  EXPECT_STREQ(OVQID_VERSION_STRING, OV_PROJECT_VERSION);
  const std::string fromMacros = std::to_string(OVQID_VERSION_MAJOR) + "." + std::to_string(OVQID_VERSION_MINOR) +
                                 "." + std::to_string(OVQID_VERSION_PATCH);
  EXPECT_EQ(fromMacros, OV_PROJECT_VERSION);
}

// One engine per thread: engines made and used on many threads at once
// give the IDs one engine gives.
TEST(OvQueryIdC, EnginesOnManyThreads) {
  std::vector<std::string> texts;
  // For i = 20 the tag is t=6, the table t7 and the number 20, so the texts vary in tag, table and
  // literal at different rates.
  for (int i = 0; i < 200; ++i)
    texts.push_back("/* t=" + std::to_string(i % 7) + " */ select a, b from t" + std::to_string(i % 13) +
                    " where id = " + std::to_string(i));
  EnginePtr reference = make({{"mode", "mysql"}});
  ASSERT_TRUE(reference);
  std::vector<uint64_t> expected;
  for (const auto& t : texts) {
    uint64_t id = 0;
    ASSERT_EQ(ovqid_query_id(reference.get(), t.data(), t.size(), &id), 0);
    expected.push_back(id);
  }
  // Sized before the threads start: each thread writes only its own got[k], and the outer vector
  // never moves.
  std::vector<std::vector<uint64_t>> got(4);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < got.size(); ++k) {
    // k is captured by value, since the loop variable may have moved on by the time the thread
    // runs; the rest is shared by reference and outlives the joins.
    threads.emplace_back([&, k] {
      for (int round = 0; round < 5; ++round) {
        // Rounds 1 and 3 set strip-case to always, rounds 0, 2 and 4 to false; got[k] is emptied
        // each round, so the IDs compared at the end are normally those of round 4.
        EnginePtr engine = make({{"mode", "mysql"}, {"strip-case", round % 2 ? "always" : "false"}});
        if (!engine) return;
        got[k].clear();
        for (const auto& t : texts) {
          // Starts at 0 and is pushed even if the call fails, so positions keep matching expected
          // and a failure shows as a difference.
          uint64_t id = 0;
          ovqid_query_id(engine.get(), t.data(), t.size(), &id);
          got[k].push_back(id);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& ids : got) EXPECT_EQ(ids, expected);
}

}  // namespace
