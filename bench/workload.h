#pragma once

// Seeded generator of benchmark workloads: query texts of the kinds the tool
// meets in practice, as NUL-separated records. The same seed gives the same
// bytes on every platform (the generator draws from its own 64-bit mixer,
// not from the standard library's distributions).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov::bench {

enum class Kind {
  Oltp,       // short statements, about 100 bytes
  Analytic,   // several KB: joins, subqueries, CASE, grouping
  InList,     // long IN lists and multi-row VALUES
  Multi,      // several statements in one text
  Tagged,     // block comments with tags, line comments
  Redis,      // Redis command lines
  Chain,      // long scripts: many statements, comments and blanks between them
};

enum class Dialect { MySQL, PgSQL, MSSQL };

std::optional<Kind> parseKind(std::string_view name);
std::optional<Dialect> parseDialect(std::string_view name);
std::string_view kindName(Kind kind);
std::string_view dialectName(Dialect dialect);

// splitmix64: small, fast and identical everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // Uniform in [0, bound), bound > 0 (the slight bias does not matter here).
  uint64_t below(uint64_t bound) { return next() % bound; }
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

class WorkloadGenerator {
 public:
  WorkloadGenerator(Dialect dialect, uint64_t seed) : dialect_(dialect), rng_(seed) {}

  // Appends one query text of the kind (no record separator).
  void append(Kind kind, std::string& out);

 private:
  void oltp(std::string& out);
  void analytic(std::string& out);
  void inList(std::string& out);
  void multi(std::string& out);
  void tagged(std::string& out);
  void redis(std::string& out);
  void chain(std::string& out);

  void name(std::string& out, std::string_view word);
  void table(std::string& out);
  void column(std::string& out);
  void literal(std::string& out);
  void number(std::string& out, uint64_t bound);
  void quotedText(std::string& out);
  void placeholder(std::string& out);
  void condition(std::string& out);
  void caseExpression(std::string& out);
  void limitClause(std::string& out, unsigned rows);

  Dialect dialect_;
  Rng rng_;
  unsigned placeholderCount_ = 0;
};

}  // namespace ov::bench
