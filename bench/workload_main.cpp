// Writes a seeded benchmark workload to standard output: NUL-separated
// query records of one kind, until a record count or a byte size is reached.
//
//   ov-bench-workload KIND DIALECT SEED (--records N | --bytes N)

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/workload.h"

namespace {

int usage() {
  std::fputs(
      "usage: ov-bench-workload KIND DIALECT SEED (--records N | --bytes N)\n"
      "  KIND: oltp analytic inlist multi tagged redis chain\n"
      "  DIALECT: mysql pgsql mssql\n",
      stderr);
  return 2;
}

bool writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return usage();
  const auto kind = ov::bench::parseKind(argv[1]);
  const auto dialect = ov::bench::parseDialect(argv[2]);
  const std::string_view limitKind = argv[4];
  if (!kind || !dialect || (limitKind != "--records" && limitKind != "--bytes")) return usage();
  const uint64_t seed = std::strtoull(argv[3], nullptr, 10);
  const uint64_t limit = std::strtoull(argv[5], nullptr, 10);
  const bool byRecords = limitKind == "--records";

  ov::bench::WorkloadGenerator gen(*dialect, seed);
  std::string block;
  block.reserve(1 << 20);
  uint64_t records = 0;
  uint64_t bytes = 0;
  while (byRecords ? records < limit : bytes < limit) {
    const size_t before = block.size();
    gen.append(*kind, block);
    block.push_back('\0');
    bytes += block.size() - before;
    ++records;
    if (block.size() >= (1 << 20)) {
      if (!writeAll(block)) return 1;
      block.clear();
    }
  }
  return writeAll(block) ? 0 : 1;
}
