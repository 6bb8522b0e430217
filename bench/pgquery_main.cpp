// Peer for the benchmarks: the PostgreSQL parser's query fingerprint over the
// same NUL-separated records the tool reads, one fingerprint line per record
// (or an error line), written through stdio's buffer.
//
//   ov-bench-pgquery < records

extern "C" {
#include <pg_query.h>
}

#include <stdio.h>

#include <cstdio>
#include <string>

int main() {
  std::string record;
  int c;
  auto handle = [&record] {
    if (record.empty()) return;
    PgQueryFingerprintResult result = pg_query_fingerprint(record.c_str());
    if (result.error != nullptr) {
      std::fputs("error\n", stdout);
    } else {
      std::fputs(result.fingerprint_str, stdout);
      std::fputc('\n', stdout);
    }
    pg_query_free_fingerprint_result(result);
    record.clear();
  };
  while ((c = getchar_unlocked()) != EOF) {
    if (c == '\0') {
      handle();
    } else {
      record.push_back(static_cast<char>(c));
    }
  }
  handle();
  return 0;
}
