/*
 * Runs readParameterStore against a fake store and checks which requests go out and which settings
 * come back. A test fills pages or failures in Store, calls read, then compares the result and the
 * request log. pageOfToken maps a token to a page index, so two pages can form an endless loop
 * that exercises the page and time limits.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "config/fake_ssm.h"
#include "config/test_host.h"

namespace ov::config {
namespace {

using testing::FakeClient;
using testing::FakeStore;
using testing::param;

// The client gets the address of store, so store is declared first and outlives cfg; a Store must
// stay where it was built.
struct Store {
  FakeStore store;
  Config cfg;
  Store() {
    cfg.Name = "prog";
    cfg.Init();
    cfg.ssmClient = std::make_unique<FakeClient>(&store);
  }
  Settings read(const std::string& prefixes, Status* errOut = nullptr) {
    // Starts with an entry no path supplies, so comparing the whole result also proves that old
    // content is removed, even for an empty prefix list.
    Settings out{{"stale", "x"}};
    Status err = cfg.readParameterStore(prefixes, out);
    if (errOut) {
      *errOut = err;
    } else {
      EXPECT_FALSE(err) << err->Message();
    }
    return out;
  }
  std::vector<std::string> requestLog() const {
    std::vector<std::string> log;
    for (const auto& r : store.requests) {
      EXPECT_TRUE(r.WithDecryption);
      log.push_back(r.Path + (r.NextToken ? "@" + *r.NextToken : ""));
    }
    return log;
  }
};

TEST(ReadParameterStore, EmptyPrefixReadsNothing) {
  Store s;
  EXPECT_TRUE(s.read("").empty());
  EXPECT_TRUE(s.store.requests.empty());
}

TEST(ReadParameterStore, PathsGetAFinalSlash) {
  Store s;
  s.store.pages["/app/tool/"] = {{{param("/app/tool/max-digest-length", "100")}, std::nullopt}};
  EXPECT_EQ(s.read("/app/tool"), (Settings{{"max-digest-length", "100"}}));
  EXPECT_EQ(s.requestLog(), (std::vector<std::string>{"/app/tool/"}));
}

TEST(ReadParameterStore, EarlierPrefixWins) {
  Store s;
  s.store.pages["/a/"] = {{{param("/a/mode", "from-a")}, std::nullopt}};
  s.store.pages["/b/"] = {{{param("/b/mode", "from-b"), param("/b/decimal", "true")}, std::nullopt}};
  EXPECT_EQ(s.read("/a,/b"), (Settings{{"mode", "from-a"}, {"decimal", "true"}}));
  EXPECT_EQ(s.requestLog(), (std::vector<std::string>{"/a/", "/b/"}));
}

// The text after the last comma is an empty prefix, which becomes "/" once the final slash is
// added.
TEST(ReadParameterStore, TrailingCommaAlsoReadsTheRoot) {
  Store s;
  s.store.pages["/"] = {{{param("/mode", "root")}, std::nullopt}};
  EXPECT_EQ(s.read("/a/,"), (Settings{{"mode", "root"}}));
  EXPECT_EQ(s.requestLog(), (std::vector<std::string>{"/a/", "/"}));
}

TEST(ReadParameterStore, PagingAndEntryRules) {
  Store s;
  // Names longer than the path lose it, so /p/c becomes c; missing, nameless or too short entries
  // are dropped. A name outside the path stays whole, a missing value reads as empty, the first
  // value wins, and an empty token ends the paging.
  s.store.pages["/p/"] = {
      {{param("/p/a", "1"), std::nullopt, param("/p/", "too-short"), param("/p", "shorter"),
        ssm::Parameter{std::nullopt, "no-name"}},
       "t1"},
      {{param("/p/a", "later-page"), param("/elsewhere/name", "whole"), ssm::Parameter{"/p/b", std::nullopt}},
       "t2"},
      {{param("/p/c", "3")}, ""},
  };
  s.store.pageOfToken = {{"t1", 1}, {"t2", 2}};
  EXPECT_EQ(s.read("/p/"), (Settings{{"a", "1"}, {"/elsewhere/name", "whole"}, {"b", ""}, {"c", "3"}}));
  EXPECT_EQ(s.requestLog(), (std::vector<std::string>{"/p/", "/p/@t1", "/p/@t2"}));
}

TEST(ReadParameterStore, RepeatedTokenEndsThePath) {
  Store s;
  // The second page returns the very token that fetched it, which ends this path without an error.
  s.store.pages["/p/"] = {{{param("/p/a", "1")}, "same"}, {{param("/p/b", "2")}, "same"}};
  s.store.pageOfToken = {{"same", 1}};
  EXPECT_EQ(s.read("/p/,/q/"), (Settings{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(s.requestLog(), (std::vector<std::string>{"/p/", "/p/@same", "/q/"}));
}

TEST(ReadParameterStore, EndlessDistinctTokensAreCut) {
  Store s;
  // A leads to page 1 and B back to page 0, so neighbouring tokens differ and only the page count
  // ends the loop.
  s.store.pages["/p/"] = {{{}, "A"}, {{}, "B"}};
  s.store.pageOfToken = {{"A", 1}, {"B", 0}};
  Status err;
  s.read("/q,/p", &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(),
            "parameter store prefix \"/p/\": more than 10000 pages of parameters; stopped reading");
  EXPECT_EQ(s.store.requests.size(), 1u + 10000u);
}

// The whole parameter-store phase has a time limit, whatever the prefix.
TEST(ReadParameterStore, ReadingStopsAfterFiveMinutes) {
  Store s;
  s.store.pages["/a/"] = {{{param("/a/mode", "x")}, std::nullopt}};
  s.store.pages["/p/"] = {{{}, "A"}, {{}, "B"}};
  s.store.pageOfToken = {{"A", 1}, {"B", 0}};
  // The start reads 10 s and the look before request n reads 10 + 10n s. Request 29 goes out with
  // 290 s elapsed; the next look finds 300 s, which already ends the reading.
  auto fakeNow = std::chrono::steady_clock::time_point{};
  // Each look at the clock finds ten seconds gone.
  s.cfg.host.clock = [&] { return fakeNow += std::chrono::seconds(10); };
  Status err;
  Settings got = s.read("/a,/p", &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(),
            "parameter store prefix \"/p/\": reading the parameter store took more than 5 "
            "minutes; stopped reading");
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(s.store.requests.size(), 29u);  // one look at the start, one before each request
}

TEST(ReadParameterStore, ErrorsDropEverything) {
  Store s;
  s.store.pages["/a/"] = {{{param("/a/mode", "x")}, std::nullopt}};
  s.store.failures["/b/"] = "AccessDeniedException: not allowed";
  Status err;
  Settings got = s.read("/a/,/b/", &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(), "AccessDeniedException: not allowed");
  EXPECT_TRUE(got.empty());

  Store t;
  t.store.failures["/a/"] = "";
  t.read("/a/", &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Message(), "unexpected EOF");
}

TEST(ReadParameterStore, ClientIsCreatedOnDemand) {
  FakeStore store;
  store.pages["/p/"] = {{{param("/p/mode", "m")}, std::nullopt}};
  Config cfg;
  cfg.Name = "prog";
  cfg.Init();
  int made = 0;
  // Counts the clients made: the second read must reuse the one the first read created.
  cfg.host.newClient = [&](std::string&) -> std::unique_ptr<ssm::Client> {
    ++made;
    return std::make_unique<FakeClient>(&store);
  };
  Settings out;
  EXPECT_FALSE(cfg.readParameterStore("/p", out));
  EXPECT_FALSE(cfg.readParameterStore("/p", out));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(out, (Settings{{"mode", "m"}}));
}

}  // namespace
}  // namespace ov::config
