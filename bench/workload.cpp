/*
 * Builds random SQL and Redis texts by appending fragments to the caller's string. The public
 * append picks a builder by kind; the builders call smaller helpers for tables, columns, literals
 * and conditions, down to the word lists. Each choice is drawn from the one generator rng_, so the
 * order and number of draws decide the bytes: adding, dropping or moving a draw changes the text
 * that follows for the same seed. The dialect decides quoting, schema prefix, placeholders and row
 * limits. The texts have the shape of queries but are not checked to make sense.
 */
#include "bench/workload.h"

#include <array>
#include <charconv>

namespace ov::bench {
namespace {

// pick indexes these lists by a draw modulo their length, so adding, removing or reordering a word
// changes the texts a seed gives.
constexpr std::array<std::string_view, 12> kTables = {
    "users", "orders", "order_items", "products", "accounts", "sessions",
    "events", "invoices", "payments", "customers", "shipments", "audit_log"};
constexpr std::array<std::string_view, 16> kColumns = {
    "id", "user_id", "account_id", "status", "created_at", "updated_at", "email", "name",
    "amount", "currency", "quantity", "price", "country", "region", "deleted", "score"};
constexpr std::array<std::string_view, 6> kWords = {
    "active", "pending", "shipped", "refunded", "gold", "trial"};
constexpr std::array<std::string_view, 4> kTagNames = {"app", "user", "route", "request_id"};
constexpr std::array<std::string_view, 5> kApps = {"billing", "checkout", "search", "api", "cron"};

// N comes from the array's type, so a list can grow without touching the callers. It must not be
// empty, as below(0) would divide by zero.
template <size_t N>
std::string_view pick(Rng& rng, const std::array<std::string_view, N>& words) {
  return words[rng.below(N)];
}

void appendUnsigned(std::string& out, uint64_t value) {
  // The longest 64-bit value has 20 digits, so 24 characters always suffice and the error code
  // needs no check. to_chars writes no ending NUL; result.ptr marks the end of the digits.
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

}  // namespace

uint64_t Rng::next() {
  // The state only steps by a fixed odd constant, wrapping modulo 2^64, so it passes through every
  // 64-bit value before repeating. The lines below scramble a copy and leave state_ alone.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Compares with kindName, so the spellings live in one place, but a new Kind must also be added to
// this list or its name won't parse. The match is exact and case-sensitive; an unknown name gives
// nullopt.
std::optional<Kind> parseKind(std::string_view name) {
  for (Kind kind : {Kind::Oltp, Kind::Analytic, Kind::InList, Kind::Multi, Kind::Tagged,
                    Kind::Redis, Kind::Chain}) {
    if (kindName(kind) == name) return kind;
  }
  return std::nullopt;
}

std::optional<Dialect> parseDialect(std::string_view name) {
  for (Dialect dialect : {Dialect::MySQL, Dialect::PgSQL, Dialect::MSSQL}) {
    if (dialectName(dialect) == name) return dialect;
  }
  return std::nullopt;
}

// The views point at string literals and stay valid for the whole run. The "?" is reached only by
// a value outside the enumerators, and parseKind never accepts it.
std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::Oltp: return "oltp";
    case Kind::Analytic: return "analytic";
    case Kind::InList: return "inlist";
    case Kind::Multi: return "multi";
    case Kind::Tagged: return "tagged";
    case Kind::Redis: return "redis";
    case Kind::Chain: return "chain";
  }
  return "?";
}

// digest_bench.cpp builds benchmark names and corpus file names from these, such as mysql.nul, so
// a changed spelling changes which files it looks for.
std::string_view dialectName(Dialect dialect) {
  switch (dialect) {
    case Dialect::MySQL: return "mysql";
    case Dialect::PgSQL: return "pgsql";
    case Dialect::MSSQL: return "mssql";
  }
  return "?";
}

void WorkloadGenerator::append(Kind kind, std::string& out) {
  // Placeholder numbers restart for each text, not for each statement: multi, tagged and chain
  // call oltp directly, so numbering runs on through their statements. The generator is not reset,
  // so repeated calls give different texts.
  placeholderCount_ = 0;
  switch (kind) {
    case Kind::Oltp: oltp(out); break;
    case Kind::Analytic: analytic(out); break;
    case Kind::InList: inList(out); break;
    case Kind::Multi: multi(out); break;
    case Kind::Tagged: tagged(out); break;
    case Kind::Redis: redis(out); break;
    case Kind::Chain: chain(out); break;
  }
}

// A name, quoted the dialect's way one time in five, sometimes with a
// numbered suffix as sharded or dated tables have.
void WorkloadGenerator::name(std::string& out, std::string_view word) {
  // Both draws are made before anything is written, and the suffix goes inside the quotes. A PgSQL
  // "orders" with both set and a draw of 7 becomes "orders_2007" in double quotes; suffixes run
  // from 2000 to 2029.
  const bool quoted = rng_.chance(20);
  const bool numbered = rng_.chance(10);
  if (quoted) {
    out.push_back(dialect_ == Dialect::MySQL ? '`' : dialect_ == Dialect::PgSQL ? '"' : '[');
  }
  out.append(word);
  if (numbered) {
    out.push_back('_');
    appendUnsigned(out, 2000 + rng_.below(30));
  }
  if (quoted) {
    out.push_back(dialect_ == Dialect::MySQL ? '`' : dialect_ == Dialect::PgSQL ? '"' : ']');
  }
}

void WorkloadGenerator::table(std::string& out) {
  // The schema prefix stays outside the quotes that name may add, as in app.`users`.
  if (rng_.chance(15)) {
    out.append(dialect_ == Dialect::MSSQL ? "dbo." : "app.");
  }
  name(out, pick(rng_, kTables));
}

void WorkloadGenerator::column(std::string& out) { name(out, pick(rng_, kColumns)); }

// bound is exclusive and must be above zero.
void WorkloadGenerator::number(std::string& out, uint64_t bound) {
  appendUnsigned(out, rng_.below(bound));
}

void WorkloadGenerator::quotedText(std::string& out) {
  out.push_back('\'');
  out.append(pick(rng_, kWords));
  if (rng_.chance(30)) {
    out.append("-");
    number(out, 100000);
  }
  // The doubled quote is an escaped one inside the literal, so 'gold-42''s' is still a single
  // string.
  if (rng_.chance(5)) out.append("''s");
  out.push_back('\'');
}

// PgSQL counts from $1 and MSSQL from @p0, hence the pre- and post-increment. MySQL's mark has no
// number and leaves the count alone.
void WorkloadGenerator::placeholder(std::string& out) {
  switch (dialect_) {
    case Dialect::MySQL: out.push_back('?'); break;
    case Dialect::PgSQL: out.push_back('$'); appendUnsigned(out, ++placeholderCount_); break;
    case Dialect::MSSQL: out.append("@p"); appendUnsigned(out, placeholderCount_++); break;
  }
}

void WorkloadGenerator::literal(std::string& out) {
  // Out of ten draws, four give an integer, three a quoted text, one a decimal, one a placeholder,
  // and one either NULL or a negative number.
  const uint64_t kind = rng_.below(10);
  if (kind < 4) {
    number(out, 10000000);
  } else if (kind < 7) {
    quotedText(out);
  } else if (kind < 8) {
    number(out, 1000);
    out.push_back('.');
    number(out, 100);
  } else if (kind < 9) {
    placeholder(out);
  } else {
    out.append(rng_.chance(50) ? "NULL" : "-");
    // The last character tells which branch was taken: NULL ends in L, so only a lone minus gets
    // digits.
    if (out.back() == '-') number(out, 500);
  }
}

// Starts with a bare column name, so a caller can write an alias such as "t0." just before it.
// Equality comes up in two of five draws, through case 0 and the default.
void WorkloadGenerator::condition(std::string& out) {
  column(out);
  switch (rng_.below(5)) {
    case 0: out.append(" = "); break;
    case 1: out.append(" > "); break;
    case 2: out.append("<="); break;
    case 3: out.append(" <> "); break;
    default: out.append(" = "); break;
  }
  literal(out);
}

void WorkloadGenerator::limitClause(std::string& out, unsigned rows) {
  if (dialect_ == Dialect::MSSQL) return;  // TOP is written after SELECT instead
  out.append(" LIMIT ");
  appendUnsigned(out, rows);
}

void WorkloadGenerator::oltp(std::string& out) {
  switch (rng_.below(5)) {
    case 0:
      out.append("SELECT ");
      // The draw happens only for MSSQL, because of the short circuit, so from here the same seed
      // takes a different course in that dialect.
      if (dialect_ == Dialect::MSSQL && rng_.chance(40)) out.append("TOP 10 ");
      column(out); out.append(", "); column(out); out.append(", "); column(out);
      out.append(" FROM "); table(out); out.append(" WHERE "); condition(out);
      out.append(" AND "); condition(out);
      if (rng_.chance(40)) limitClause(out, 10);
      break;
    case 1:
      out.append("UPDATE "); table(out); out.append(" SET "); column(out); out.append(" = ");
      literal(out);
      out.append(", "); column(out); out.append(" = "); literal(out);
      out.append(" WHERE "); column(out); out.append(" = "); literal(out);
      break;
    case 2:
      out.append("INSERT INTO "); table(out); out.append(" ("); column(out); out.append(", ");
      column(out); out.append(", "); column(out); out.append(") VALUES (");
      literal(out); out.append(", "); literal(out); out.append(", "); literal(out);
      out.push_back(')');
      break;
    case 3:
      out.append("DELETE FROM "); table(out); out.append(" WHERE "); condition(out);
      out.append(" AND "); condition(out);
      break;
    default:
      out.append("select count(*) from "); table(out); out.append(" where ");
      condition(out); out.append(" and "); condition(out);
      break;
  }
}

void WorkloadGenerator::caseExpression(std::string& out) {
  out.append("CASE");
  // Two to seven branches. condition and literal never call back here, so CASE expressions do not
  // nest.
  const uint64_t branches = 2 + rng_.below(6);
  for (uint64_t i = 0; i < branches; ++i) {
    out.append(" WHEN "); condition(out); out.append(" THEN "); literal(out);
  }
  out.append(" ELSE "); literal(out); out.append(" END");
}

// One reporting query of 2 to 8 KB: a join chain, computed columns with
// CASE, a correlated subquery, an IN subquery, grouping and ordering.
void WorkloadGenerator::analytic(std::string& out) {
  // out may already hold earlier text, so sizes are measured from here.
  const size_t start = out.size();
  const size_t target = 2048 + rng_.below(6144);
  out.append("SELECT ");
  if (dialect_ == Dialect::MSSQL) out.append("TOP 100 ");
  out.append("t0.id");
  unsigned joins = 0;
  // The select list fills about half the target; the conditions after WHERE fill the rest.
  while (out.size() - start < target / 2) {
    out.append(",\n  ");
    if (rng_.chance(30)) {
      caseExpression(out);
    } else if (rng_.chance(30)) {
      out.append("sum(t"); appendUnsigned(out, rng_.below(joins + 1)); out.push_back('.');
      column(out); out.append(") AS total_"); number(out, 100);
    } else {
      out.push_back('t'); appendUnsigned(out, rng_.below(joins + 1)); out.push_back('.');
      column(out);
    }
    // Aliases are drawn from t0 to t<joins>, and joins never shrinks, so the FROM chain below
    // declares every alias used here. Eight joins at most.
    if (rng_.chance(25) && joins < 8) ++joins;
  }
  out.append("\nFROM "); table(out); out.append(" t0");
  for (unsigned j = 1; j <= joins; ++j) {
    out.append(rng_.chance(60) ? "\n  JOIN " : "\n  LEFT OUTER JOIN ");
    table(out); out.append(" t"); appendUnsigned(out, j);
    out.append(" ON t"); appendUnsigned(out, j); out.append(".id = t");
    appendUnsigned(out, j - 1); out.push_back('.'); column(out);
  }
  out.append("\nWHERE t0."); condition(out);
  out.append("\n  AND t0.id IN (SELECT "); column(out); out.append(" FROM "); table(out);
  out.append(" WHERE "); condition(out); out.append(" AND "); condition(out); out.push_back(')');
  out.append("\n  AND EXISTS (SELECT 1 FROM "); table(out); out.append(" x WHERE x.id = t0.id AND x.");
  condition(out); out.push_back(')');
  // Tops up to the target, overshooting by at most one term before the closing clauses are added.
  while (out.size() - start < target) {
    out.append(rng_.chance(70) ? "\n  AND " : "\n  OR ");
    if (rng_.chance(20)) {
      out.push_back('('); caseExpression(out); out.append(") = "); literal(out);
    } else {
      out.push_back('t'); appendUnsigned(out, rng_.below(joins + 1)); out.push_back('.');
      condition(out);
    }
  }
  out.append("\nGROUP BY t0.id, t0."); column(out);
  out.append("\nHAVING count(*) > "); number(out, 100);
  // Position 2 exists because the select loop runs at least once: half the target is at least 1024
  // bytes, far more than the text before it.
  out.append("\nORDER BY 2 DESC, t0.id");
  limitClause(out, 100);
}

void WorkloadGenerator::inList(std::string& out) {
  const uint64_t items = 10 + rng_.below(300);
  if (rng_.chance(50)) {
    out.append("SELECT * FROM "); table(out); out.append(" WHERE "); column(out);
    out.append(" IN (");
    const bool text = rng_.chance(30);
    for (uint64_t i = 0; i < items; ++i) {
      if (i > 0) out.append(", ");
      if (text) quotedText(out); else number(out, 100000000);
    }
    out.append(") AND "); condition(out);
    return;
  }
  out.append("INSERT INTO "); table(out); out.append(" ("); column(out); out.append(", ");
  column(out); out.append(", "); column(out); out.append(") VALUES ");
  // A row holds three literals, so fewer rows than items are written: 10 items give 3 rows, 309
  // give 78.
  for (uint64_t i = 0; i < items / 4 + 1; ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('('); literal(out); out.push_back(','); literal(out); out.push_back(',');
    literal(out); out.push_back(')');
  }
}

void WorkloadGenerator::multi(std::string& out) {
  const uint64_t statements = 2 + rng_.below(4);
  for (uint64_t i = 0; i < statements; ++i) {
    if (i > 0) out.append(rng_.chance(50) ? "; " : ";\n");
    oltp(out);
  }
  if (rng_.chance(50)) out.push_back(';');
}

// A script of 200 bytes to 70 KB: short statements with comments, runs of
// blanks and empty statements between them, now and then a subquery that
// holds statements of its own; a third end in an unclosed comment or
// literal.
void WorkloadGenerator::chain(std::string& out) {
  const size_t start = out.size();
  // The chance is drawn first and sets the range: three times in ten the target is 200 to 70199
  // bytes, otherwise 200 to 6199.
  const size_t target = 200 + rng_.below(rng_.chance(30) ? 70000 : 6000);
  while (out.size() - start < target) {
    switch (rng_.below(8)) {
      case 0: out.append("/* step "); number(out, 1000); out.append(" */ "); oltp(out); break;
      case 1: out.append(1 + rng_.below(8), ' '); break;
      case 2: out.append("-- next\n"); oltp(out); break;
      // The newline ends the line comment; without it the statement would be part of the comment.
      case 3:
        out.append("SELECT "); column(out); out.append(" FROM "); table(out);
        out.append(" WHERE "); column(out); out.append(" IN (SELECT "); column(out);
        // This semicolon sits inside the parenthesis, which is left open half the time.
        out.append(" ; SELECT "); column(out); out.append(" FROM "); table(out);
        if (rng_.chance(50)) out.push_back(')');
        break;
      case 4: out.append("/**/"); break;
      default: oltp(out); break;
    }
    // A separator follows every piece, even one of only blanks or an empty comment, which is how
    // empty statements arise besides the ";;" case.
    switch (rng_.below(6)) {
      case 0: out.append("; "); break;
      case 1: out.append(";\n"); break;
      case 2: out.append("  ;   "); break;
      case 3: out.append(";;"); break;
      default: out.push_back(';'); break;
    }
  }
  switch (rng_.below(6)) {
    case 0: out.append(" /* open "); break;
    case 1: out.append(" 'open "); break;
    default: break;
  }
}

void WorkloadGenerator::tagged(std::string& out) {
  out.append("/* ");
  const uint64_t tags = 1 + rng_.below(3);
  for (uint64_t i = 0; i < tags; ++i) {
    if (i > 0) out.push_back(' ');
    // Tags are drawn independently, so one name can appear twice in a comment. Only app takes a
    // word as its value; the others take a number.
    const std::string_view tag = pick(rng_, kTagNames);
    out.append(tag);
    out.push_back('=');
    if (tag == "app") out.append(pick(rng_, kApps)); else number(out, 1000000);
  }
  out.append(" */ ");
  if (rng_.chance(30)) out.append("-- from the worker pool\n");
  oltp(out);
  if (rng_.chance(30)) { out.append(" /* trace "); number(out, 1u << 30); out.append(" */"); }
}

void WorkloadGenerator::redis(std::string& out) {
  // Writes prefix:number, with the number below one million. Nothing in this builder depends on
  // the dialect.
  auto key = [&](std::string_view prefix) {
    out.append(prefix); out.push_back(':'); number(out, 1000000);
  };
  switch (rng_.below(10)) {
    case 0: out.append("GET "); key("user"); break;
    case 1:
      out.append("SET "); key("session"); out.push_back(' '); quotedText(out);
      if (rng_.chance(50)) out.append(" EX 3600");
      break;
    case 2: out.append("HSET "); key("profile"); out.append(" name "); quotedText(out); break;
    case 3: out.append("HGETALL "); key("profile"); break;
    case 4: out.append("INCR "); key("counter"); break;
    case 5: out.append("EXPIRE "); key("session"); out.append(" 60"); break;
    case 6:
      out.append("ZADD "); key("scores"); out.push_back(' '); number(out, 1000);
      out.append(" member"); number(out, 1000);
      break;
    case 7:
      out.append("MGET");
      for (int i = 0; i < 4; ++i) { out.push_back(' '); key("item"); }
      break;
    case 8: out.append("LPUSH "); key("queue"); out.append(" job"); number(out, 100000); break;
    default: out.append("del "); key("cache"); break;
  }
}

}  // namespace ov::bench
