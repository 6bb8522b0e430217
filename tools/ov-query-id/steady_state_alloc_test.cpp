// Checks that handling a record allocates nothing once the reused buffers
// have grown: the field split, the digest through the engine and the line
// formatting.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include "tests/support/test_engines.h"
#include "tools/ov-query-id/record_handler.h"

namespace {
thread_local bool counting = false;
thread_local size_t allocations = 0;
}  // namespace

// The replacements pair malloc with free on purpose. GCC 12 sees a free of
// memory from operator new once the sanitizers inline these into callers
// and reports a mismatch that is none.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace ov::tool {
namespace {

// Handles the records one at a time, three rounds over, and gives the
// allocations of the last two: the first lets the reused storage grow.
// `line` is left holding the last record's line.
size_t allocationsOnceWarm(RecordHandler& handler, const std::vector<std::string>& records, std::string& line) {
  std::vector<std::string> buffers = records;
  allocations = 0;
  for (int round = 0; round < 3; ++round) {
    counting = round > 0;
    for (size_t i = 0; i < records.size(); ++i) {
      buffers[i].assign(records[i]);  // same length: no reallocation
      line.clear();
      if (handler.handle(buffers[i], line) != RecordHandler::Outcome::Line) {
        counting = false;
        ADD_FAILURE() << "record " << i << ": " << handler.detail();
        return allocations;
      }
    }
    counting = false;
  }
  return allocations;
}

TEST(SteadyState, CounterSeesAllocations) {
  allocations = 0;
  counting = true;
  auto* probe = new std::string(100, 'x');
  counting = false;
  delete probe;
  EXPECT_GE(allocations, 1u);
  allocations = 0;
}

TEST(SteadyState, RecordHandlingAllocatesNothing) {
  const std::vector<std::string> records = {
      "1\tGET user:1000", "2\tSET session:abc123 payload EX 3600", "3\tHMSET h a 1 b 2 c 3",
      "4\tunknown command", "5\t", "6\tCLIENT KILL 1.2.3.4:5"};
  ToolSettings settings;
  settings.engine = testing_engines::engineFor("redis");
  settings.extraFields = 1;
  settings.showVerb = settings.showDigest = settings.showTags = true;
  RecordHandler handler(settings);
  std::string line;
  line.reserve(4096);
  EXPECT_EQ(allocationsOnceWarm(handler, records, line), 0u);
  EXPECT_EQ(line, "6\t55d02e5c1002035c\tclient\tclient kill ?\t\n");
}

// The SQL digestors reuse the engine's workspace (call frames, mark lists,
// waiting statements) and the tags list from record to record. Tag names and
// values here are short enough for the strings' inline storage; longer ones
// still allocate their text.
TEST(SteadyState, SqlRecordHandlingAllocatesNothing) {
  const std::vector<std::string> records = {
      "/* app=web */ SELECT a, b FROM t WHERE id = 5 AND c IN (1, 2, 3)",
      "select x from (select y from (select z from u where w in (select 1))) v",
      "insert into t (a, b) values (1, 'x'), (2, 'y'), (3, 'z')",
      "select 1; select 2; /* k=v */ update t set a = 1 where b = 2",
      "((((((((((((((((((((1))))))))))))))))))))",
      "select g((x)(y)(x)(y)) from tmp_12 where a = 0x1f"};
  ToolSettings settings;
  settings.showVerb = settings.showDigest = settings.showTags = true;
  for (const char* mode : {"mysql", "pgsql", "mssql"}) {
    settings.engine = testing_engines::engineFor(mode);
    RecordHandler handler(settings);
    std::string line;
    line.reserve(4096);
    EXPECT_EQ(allocationsOnceWarm(handler, records, line), 0u) << mode;
    EXPECT_EQ(line.substr(16, 8), "\tselect\t") << mode;
  }
}

// Records of thousands of statements up to the largest length limit: the
// room their rest is read in and the list of statements waiting for their
// successors are kept from record to record, not asked of the system anew.
TEST(SteadyState, LongStatementChainsAllocateNothing) {
  std::vector<std::string> records;
  for (const auto& [unit, count] : {std::pair<std::string, size_t>{"x  ;", 16000}, {"/**/;", 12900}, {";", 64000},
                                    {"select 1 ;  ", 5000}}) {
    std::string record;
    for (size_t i = 0; i < count; ++i) record += unit;
    records.push_back(record);
  }
  engine::EngineConfig config;
  config.mode = "mysql";
  config.settings.MaxDigestLength = 65000;
  std::string error;
  ToolSettings settings;
  settings.engine = engine::Engine::create(std::move(config), error);
  ASSERT_NE(settings.engine, nullptr) << error;
  settings.showDigest = true;
  RecordHandler handler(settings);
  std::string line;
  line.reserve(1 << 17);
  EXPECT_EQ(allocationsOnceWarm(handler, records, line), 0u);
  EXPECT_EQ(line.substr(16, 16), "\tselect ? ; sele") << line.substr(0, 40);
}

// The batch path keeps its waiting lines, queued digests and IDs in storage
// reused from batch to batch: a full batch of records, added and finished
// again and again, allocates nothing once it has grown.
TEST(SteadyState, BatchedRecordHandlingAllocatesNothing) {
  const std::vector<std::pair<const char*, std::string>> records = {
      {"mysql", "/* app=web */ SELECT a, b FROM t WHERE id = 5 AND c IN (1, 2, 3)"},
      {"pgsql", "insert into t (a, b) values (1, 'x'), (2, 'y'), (3, 'z')"},
      {"mssql", "select x from (select y from (select z from u where w in (select 1))) v"},
      {"redis", "SET session:abc123 payload EX 3600"},
  };
  for (const auto& [mode, record] : records) {
    for (bool columns : {false, true}) {
      ToolSettings settings;
      settings.engine = testing_engines::engineFor(mode);
      settings.showVerb = settings.showDigest = settings.showTags = columns;
      RecordHandler handler(settings);
      std::string out;
      out.reserve(1 << 20);
      std::vector<std::string> buffers(RecordHandler::kLinesPerBatch + 3, record);
      allocations = 0;
      for (int round = 0; round < 3; ++round) {
        counting = round > 0;  // the first round lets the reused storage grow
        out.clear();
        for (std::string& b : buffers) {
          b.assign(record);  // same length: no reallocation
          ASSERT_EQ(handler.add(b), RecordHandler::Outcome::Line) << handler.detail();
          if (handler.full()) handler.finish(out);
        }
        handler.finish(out);
        counting = false;
      }
      EXPECT_EQ(allocations, 0u) << mode << (columns ? " with columns" : "");
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(buffers.size())) << mode;
    }
  }
}

}  // namespace
}  // namespace ov::tool
