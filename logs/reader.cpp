/*
 * Holds the two queues between a format's parser and its caller, and the table that turns a format
 * name into a reader. A subclass pushes with addRecord and report as it parses, and the caller
 * drains with next and nextProblem. Draining only moves a cursor forward; the storage is reset by
 * the first push after a queue has been emptied.
 */
#include "logs/reader.h"

#include <utility>

#include "logs/mssql_xe.h"
#include "logs/mysql_slow.h"
#include "logs/pgsql_csvlog.h"
#include "logs/pgsql_jsonlog.h"
#include "logs/pgsql_stderr.h"
#include "logs/redis_monitor.h"
#include "logs/table_readers.h"

namespace ov::logs {

namespace {

// Half of the default maxStatementBytes, so a statement near that limit does get its buffer
// released.
constexpr size_t kKeptTextBytes = 4 * 1024 * 1024;

}  // namespace

bool Reader::next(Record& out) {
  if (taken_ == ready_.size()) return false;
  const Ready& r = ready_[taken_++];
  const std::string_view texts(texts_);
  size_t at = r.at;
  // Only the first offset is stored, so the texts must be cut in the order addRecord appends them.
  // With at 10 and sizes 3, 0, 2 and 6 they start at 10, 13, 13 and 15.
  const auto text = [&](size_t size) {
    const std::string_view t = texts.substr(at, size);
    at += size;
    return t;
  };
  out.line = r.line;
  out.durationUs = r.durationUs;
  out.time = text(r.timeSize);
  out.user = text(r.userSize);
  out.database = text(r.databaseSize);
  out.statement = text(r.statementSize);
  return true;
}

bool Reader::nextProblem(Problem& out) {
  if (problemsTaken_ == problems_.size()) return false;
  out = std::move(problems_[problemsTaken_++]);
  return true;
}

void Reader::addRecord(const Record& record) {
  // While records are still waiting, their offsets point into texts_, so nothing may be cleared
  // and the buffer just grows.
  if (taken_ == ready_.size()) {
    taken_ = 0;
    ready_.clear();
    texts_.clear();
    // The buffer keeps the room of the texts of one feed, but not that of
    // an unusually long statement.
    if (texts_.capacity() > kKeptTextBytes) std::string().swap(texts_);
  }
  // texts_.size() is read before the appends below, which makes it the offset of the time text. An
  // offset survives the buffer's reallocation, where a view would not.
  ready_.push_back(Ready{record.line, record.durationUs, texts_.size(), record.time.size(), record.user.size(),
                         record.database.size(), record.statement.size()});
  texts_.append(record.time);
  texts_.append(record.user);
  texts_.append(record.database);
  texts_.append(record.statement);
}

void Reader::report(uint64_t line, std::string message) {
  if (problemsTaken_ == problems_.size()) {
    problems_.clear();
    problemsTaken_ = 0;
  }
  problems_.push_back(Problem{line, std::move(message)});
}

void Reader::reportTooLong(uint64_t line, std::string_view what) {
  report(line, std::string(what) + " longer than " + std::to_string(settings_.maxStatementBytes) +
                   " bytes, skipped");
}

namespace {

using Factory = std::unique_ptr<Reader> (*)(const ReaderSettings&, std::string&);

struct FormatEntry {
  Format format;
  Factory make;
};

template <class R>
std::unique_ptr<Reader> make(const ReaderSettings& settings, std::string&) {
  return std::make_unique<R>(settings);
}

// The listing, the error text and makeReader all read this table, in this order.
constexpr FormatEntry kFormats[] = {
    {{"mysql-slow", "MySQL slow query log"}, make<MysqlSlowReader>},
    {{"pgsql-csvlog", "PostgreSQL csvlog"}, make<PgsqlCsvlogReader>},
    {{"pgsql-jsonlog", "PostgreSQL jsonlog"}, make<PgsqlJsonlogReader>},
    {{"pgsql-stderr", "PostgreSQL stderr log with log_line_prefix"}, make<PgsqlStderrReader>},
    {{"redis-monitor", "Redis MONITOR output"}, make<RedisMonitorReader>},
    {{"mssql-xe", "SQL Server Extended Events as event XML"}, make<MssqlXeReader>},
    {{"csv", "CSV with a header row"}, make<CsvTableReader>},
    {{"jsonl", "JSON lines"}, make<JsonLinesReader>},
};

}  // namespace

std::span<const Format> formats() {
  // Built once and kept for the whole run, so the returned span stays valid. A span over kFormats
  // itself would not do, as a factory sits between its formats.
  static const std::vector<Format> list = [] {
    std::vector<Format> out;
    for (const FormatEntry& entry : kFormats) out.push_back(entry.format);
    return out;
  }();
  return list;
}

std::string formatNames() {
  std::string out;
  for (const Format& f : formats()) {
    if (!out.empty()) out += ", ";
    out += f.name;
  }
  return out;
}

std::unique_ptr<Reader> makeReader(std::string_view format, const ReaderSettings& settings,
                                   std::string& error) {
  for (const FormatEntry& entry : kFormats) {
    // The match is exact, case included.
    if (format == entry.format.name) return entry.make(settings, error);
  }
  error = "unknown log format \"" + std::string(format) + "\"; formats: " + formatNames();
  return nullptr;
}

}  // namespace ov::logs
