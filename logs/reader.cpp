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

bool Reader::next(Record& out) {
  if (taken_ == ready_) return false;
  std::swap(out, records_[taken_++]);
  return true;
}

bool Reader::nextProblem(Problem& out) {
  if (problemsTaken_ == problems_.size()) return false;
  out = std::move(problems_[problemsTaken_++]);
  return true;
}

Record& Reader::addRecord(uint64_t line) {
  if (taken_ == ready_) taken_ = ready_ = 0;
  if (ready_ == records_.size()) records_.emplace_back();
  Record& r = records_[ready_++];
  r.clear();
  r.line = line;
  return r;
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
    if (format == entry.format.name) return entry.make(settings, error);
  }
  error = "unknown log format \"" + std::string(format) + "\"; formats: " + formatNames();
  return nullptr;
}

}  // namespace ov::logs
