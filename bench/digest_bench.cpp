// Micro-benchmarks of the digests: each SQL dialect on each generated
// workload kind, the Redis digest, the real-world corpus when
// OV_BENCH_CORPUS names its folder, and MD5 of digest-sized texts, one at a
// time and in lanes.
// Each iteration digests one record (copied into a work buffer first, as the
// digest works in place), so items/s are records/s.

// The low-level MD5 calls are deprecated in OpenSSL 3; the tool hashes
// through them (query_id.h says why), and the EVP forms are measured beside
// them to show the per-call overhead that choice avoids.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/workload.h"
#include "digest/mssql/mssql.h"
#include "digest/mysql/mysql.h"
#include "digest/pgsql/pgsql.h"
#include "digest/redis/redis.h"
#include "engine/engine.h"
#include "engine/md5_lanes.h"
#include "engine/query_id.h"
#include "tools/ov-query-id/options.h"
#include "tools/ov-query-id/setup.h"

namespace {

using ov::bench::Dialect;
using ov::bench::Kind;

constexpr uint64_t kSeed = 20261215;
constexpr size_t kRecordBudget = 4 << 20;  // bytes of records per benchmark
constexpr size_t kMaxRecords = 8192;

struct Records {
  std::vector<std::string> texts;
  size_t bytes = 0;
  size_t longest = 0;

  void add(std::string text) {
    bytes += text.size();
    longest = std::max(longest, text.size());
    texts.push_back(std::move(text));
  }
};

Records generate(Dialect dialect, Kind kind) {
  Records records;
  ov::bench::WorkloadGenerator gen(dialect, kSeed);
  while (records.bytes < kRecordBudget && records.texts.size() < kMaxRecords) {
    std::string text;
    gen.append(kind, text);
    records.add(std::move(text));
  }
  return records;
}

Records readCorpus(const std::string& path) {
  Records records;
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    size_t stop = all.find('\0', start);
    if (stop == std::string::npos) stop = all.size();
    if (stop > start) records.add(all.substr(start, stop - start));
    start = stop + 1;
  }
  return records;
}

// A record set made on first use, so that a run filtered to a few
// benchmarks does not generate the others' records.
class LazyRecords {
 public:
  explicit LazyRecords(std::function<Records()> make) : make_(std::move(make)) {}
  const Records* get() {
    if (!records_) records_ = make_();
    return &*records_;
  }

 private:
  std::function<Records()> make_;
  std::optional<Records> records_;
};

using SqlEntry = ov::digest::DigestResult (*)(std::span<char>, uint32_t, std::string_view,
                                               const ov::digest::EngineSettings&);

// A dialect's CustomDigest in its convenience form.
template <const auto& CustomDigest>
ov::digest::DigestResult digestWith(std::span<char> query, uint32_t flags, std::string_view delimiters,
                                    const ov::digest::EngineSettings& settings) {
  return CustomDigest(query, flags, delimiters, settings);
}

SqlEntry sqlEntry(Dialect dialect) {
  switch (dialect) {
    case Dialect::MySQL: return &digestWith<ov::digest::mysql::CustomDigest>;
    case Dialect::PgSQL: return &digestWith<ov::digest::pgsql::CustomDigest>;
    case Dialect::MSSQL: return &digestWith<ov::digest::mssql::CustomDigest>;
  }
  return nullptr;
}

void reportRates(benchmark::State& state, const Records& records) {
  const double perRecord = static_cast<double>(records.bytes) / records.texts.size();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(perRecord * state.iterations()));
}

void sqlDigest(benchmark::State& state, SqlEntry entry, const ov::engine::Engine* engine, LazyRecords* lazy) {
  const uint32_t flags = engine->digestFlags();
  const ov::digest::EngineSettings& settings = engine->settings();
  const Records* records = lazy->get();
  std::vector<char> buffer(records->longest);
  size_t next = 0;
  for (auto _ : state) {
    const std::string& text = records->texts[next];
    next = next + 1 == records->texts.size() ? 0 : next + 1;
    std::copy(text.begin(), text.end(), buffer.begin());
    auto result = entry(std::span<char>(buffer.data(), text.size()), flags, {}, settings);
    benchmark::DoNotOptimize(result.digest.data());
    benchmark::DoNotOptimize(result.verb.data());
  }
  reportRates(state, *records);
}

void redisDigest(benchmark::State& state, LazyRecords* lazy) {
  const Records* records = lazy->get();
  std::string command;
  std::string digest;
  size_t next = 0;
  for (auto _ : state) {
    ov::redis::Digest(records->texts[next], command, digest);
    next = next + 1 == records->texts.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(digest.data());
  }
  reportRates(state, *records);
}

// MD5 of the OLTP digests: the engine's query ID (the low-level calls), one EVP
// context reused for every text, and a one-shot EVP call that sets a context
// up each time.
Records oltpDigests() {
  Records source = generate(Dialect::MySQL, Kind::Oltp);
  Records digests;
  for (std::string& text : source.texts) {
    auto result = ov::digest::mysql::CustomDigest(std::span<char>(text.data(), text.size()), 0, {});
    digests.add(std::string(result.digest));
  }
  return digests;
}

// One context for every text. reinitSameType re-initialises it with the
// type it already holds instead of naming the type again.
void md5Context(benchmark::State& state, LazyRecords* lazy, bool reinitSameType) {
  const Records* records = lazy->get();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_DigestInit_ex(ctx, md, nullptr);
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  size_t next = 0;
  for (auto _ : state) {
    const std::string& text = records->texts[next];
    next = next + 1 == records->texts.size() ? 0 : next + 1;
    if (reinitSameType) {
      EVP_DigestInit_ex2(ctx, nullptr, nullptr);
    } else {
      EVP_DigestInit_ex(ctx, md, nullptr);
    }
    EVP_DigestUpdate(ctx, text.data(), text.size());
    EVP_DigestFinal_ex(ctx, value, &length);
    benchmark::DoNotOptimize(value[0]);
  }
  EVP_MD_free(md);
  EVP_MD_CTX_free(ctx);
  reportRates(state, *records);
}

void md5LowLevel(benchmark::State& state, LazyRecords* lazy) {
  const Records* records = lazy->get();
  MD5_CTX ctx;
  unsigned char value[MD5_DIGEST_LENGTH];
  size_t next = 0;
  for (auto _ : state) {
    const std::string& text = records->texts[next];
    next = next + 1 == records->texts.size() ? 0 : next + 1;
    MD5_Init(&ctx);
    MD5_Update(&ctx, text.data(), text.size());
    MD5_Final(value, &ctx);
    benchmark::DoNotOptimize(value[0]);
  }
  reportRates(state, *records);
}

void md5OneShot(benchmark::State& state, LazyRecords* lazy) {
  const Records* records = lazy->get();
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  size_t next = 0;
  for (auto _ : state) {
    const std::string& text = records->texts[next];
    next = next + 1 == records->texts.size() ? 0 : next + 1;
    EVP_Digest(text.data(), text.size(), value, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(value[0]);
  }
  reportRates(state, *records);
}

void md5QueryIdHasher(benchmark::State& state, LazyRecords* lazy) {
  const Records* records = lazy->get();
  size_t next = 0;
  for (auto _ : state) {
    const std::string& text = records->texts[next];
    next = next + 1 == records->texts.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(ov::engine::queryIdOf(text));
  }
  reportRates(state, *records);
}

// The OLTP digests hashed in lanes, a batch of 256 an iteration (what the
// record loop hashes at a time), at one width. Rates are per digest.
void md5Lanes(benchmark::State& state, LazyRecords* lazy, ov::engine::Md5Lanes lanes) {
  if (!ov::engine::md5LanesSupported(lanes)) {
    state.SkipWithError("the processor lacks these lanes");
    return;
  }
  const Records* records = lazy->get();
  constexpr size_t kBatch = 256;
  std::vector<std::string_view> all(records->texts.begin(), records->texts.end());
  std::vector<ov::engine::Md5Value> values(kBatch);
  size_t next = 0;
  for (auto _ : state) {
    if (next + kBatch > all.size()) next = 0;
    ov::engine::md5Many(std::span(all).subspan(next, kBatch), values.data(), lanes);
    next += kBatch;
    benchmark::DoNotOptimize(values.data());
  }
  const double perRecord = static_cast<double>(records->bytes) / records->texts.size();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
  state.SetBytesProcessed(static_cast<int64_t>(perRecord * state.iterations() * kBatch));
}

// The record sets live for the whole run; benchmarks refer to them.
LazyRecords* keep(std::function<Records()> make) {
  static std::vector<std::unique_ptr<LazyRecords>> store;
  store.push_back(std::make_unique<LazyRecords>(std::move(make)));
  return store.back().get();
}

void registerAll(const ov::engine::Engine* engine) {
  for (Dialect dialect : {Dialect::MySQL, Dialect::PgSQL, Dialect::MSSQL}) {
    for (Kind kind : {Kind::Oltp, Kind::Analytic, Kind::InList, Kind::Multi, Kind::Tagged}) {
      const std::string name = "Digest/" + std::string(ov::bench::dialectName(dialect)) + "/" +
                               std::string(ov::bench::kindName(kind));
      benchmark::RegisterBenchmark(name.c_str(), sqlDigest, sqlEntry(dialect), engine,
                                   keep([=] { return generate(dialect, kind); }));
    }
  }
  benchmark::RegisterBenchmark("RedisDigest/redis", redisDigest,
                               keep([] { return generate(Dialect::MySQL, Kind::Redis); }));

  if (const char* dir = std::getenv("OV_BENCH_CORPUS"); dir != nullptr && *dir != '\0') {
    for (Dialect dialect : {Dialect::MySQL, Dialect::PgSQL, Dialect::MSSQL}) {
      const std::string file = std::string(dir) + "/" + std::string(ov::bench::dialectName(dialect)) + ".nul";
      if (!std::ifstream(file).good()) continue;
      const std::string name = "Digest/" + std::string(ov::bench::dialectName(dialect)) + "/corpus";
      benchmark::RegisterBenchmark(name.c_str(), sqlDigest, sqlEntry(dialect), engine,
                                   keep([file] { return readCorpus(file); }));
    }
    const std::string redis = std::string(dir) + "/redis.nul";
    if (std::ifstream(redis).good()) {
      benchmark::RegisterBenchmark("RedisDigest/corpus", redisDigest,
                                   keep([redis] { return readCorpus(redis); }));
    }
  }

  LazyRecords* digests = keep(oltpDigests);
  benchmark::RegisterBenchmark("MD5/oltp-digests/query-id-hasher", md5QueryIdHasher, digests);
  benchmark::RegisterBenchmark("MD5/oltp-digests/reused-context", md5Context, digests, false);
  benchmark::RegisterBenchmark("MD5/oltp-digests/reinit-same-type", md5Context, digests, true);
  benchmark::RegisterBenchmark("MD5/oltp-digests/one-shot", md5OneShot, digests);
  benchmark::RegisterBenchmark("MD5/oltp-digests/low-level", md5LowLevel, digests);
  benchmark::RegisterBenchmark("MD5/oltp-digests/lanes-8", md5Lanes, digests, ov::engine::Md5Lanes::Eight);
  benchmark::RegisterBenchmark("MD5/oltp-digests/lanes-4", md5Lanes, digests, ov::engine::Md5Lanes::Four);
  benchmark::RegisterBenchmark("MD5/oltp-digests/lanes-1", md5Lanes, digests, ov::engine::Md5Lanes::One);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // The engine is set up as the tool sets it up without options (digest
  // length limit, name prefixes, flag word), so the figures are the tool's.
  ov::config::Config cfg;
  ov::tool::initToolConfig(cfg);
  ov::tool::ToolOptions opts;
  ov::tool::ToolSettings settings;
  if (ov::config::Status err = ov::tool::setup(cfg, opts, settings)) {
    std::fprintf(stderr, "%s\n", err->Message().c_str());
    return 1;
  }
  registerAll(settings.engine.get());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
