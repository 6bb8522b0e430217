/*
 * Carries the log readers' options from flag texts to ReaderSettings. logDeclarations ties each
 * flag to a variable inside a LogOptions, parsing the flags fills those variables, and
 * settingsFromOptions then checks and copies them. settingsFromList runs that whole path for name
 * and text pairs, with a LogOptions and a flag set of its own. The declarations hold pointers into
 * the LogOptions, so it must outlive them and must not be moved while they are in use.
 */
#include "logs/options.h"

#include "config/flagset.h"
#include "config/quote.h"

namespace ov::logs {

namespace {

config::Option shown(const char* usage, config::VarPtr var) {
  return config::Option{usage, std::move(var), false, false};
}

}  // namespace

// The numbers 0, 1 and 2 are turned back into a DurationUnit by settingsFromOptions, so the two
// places must change together.
LogOptions::LogOptions() : durationUnit(config::NewStringChooseMap({{"s", 0}, {"ms", 1}, {"us", 2}}, "us")) {}

std::map<std::string, config::Option> logDeclarations(LogOptions& o) {
  std::map<std::string, config::Option> m;
  m["max-statement-length"] = shown(
      "Longest statement (or log entry) kept, in bytes; a longer one is reported and skipped", &o.maxStatementLength);
  m["log-line-prefix"] = shown("pgsql-stderr: the server's log_line_prefix", &o.logLinePrefix);
  m["query-field"] = shown("csv, jsonl: the column or key of the query text", &o.queryField);
  m["time-field"] = shown("csv, jsonl: the column or key of the time; empty for none", &o.timeField);
  m["user-field"] = shown("csv, jsonl: the column or key of the user; empty for none", &o.userField);
  m["database-field"] = shown("csv, jsonl: the column or key of the database; empty for none", &o.databaseField);
  m["duration-field"] = shown("csv, jsonl: the column or key of the duration; empty for none", &o.durationField);
  // A plain pointer: o keeps ownership of the chooser.
  m["duration-unit"] = shown("csv, jsonl: the unit of the duration field: s, ms or us", o.durationUnit.get());
  return m;
}

bool settingsFromOptions(const LogOptions& o, ReaderSettings& settings, std::string& error) {
  // Checked before the cast to size_t below, which would turn -1 into a huge limit. Both checks
  // precede the first assignment, so a false return leaves settings untouched.
  if (o.maxStatementLength <= 0) {
    error = "invalid value " + config::quote(std::to_string(o.maxStatementLength)) +
            " for flag -max-statement-length: must be at least 1";
    return false;
  }
  if (o.queryField.empty()) {
    error = "invalid value \"\" for flag -query-field: a column or key must be named";
    return false;
  }
  settings.maxStatementBytes = static_cast<size_t>(o.maxStatementLength);
  settings.logLinePrefix = o.logLinePrefix;
  settings.queryField = o.queryField;
  settings.timeField = o.timeField;
  settings.userField = o.userField;
  settings.databaseField = o.databaseField;
  settings.durationField = o.durationField;
  const int64_t unit = o.durationUnit->Int();
  settings.durationUnit = unit == 0 ? DurationUnit::Seconds
                          : unit == 1 ? DurationUnit::Milliseconds
                                      : DurationUnit::Microseconds;
  return true;
}

bool settingsFromList(const std::vector<std::pair<std::string, std::string>>& options, ReaderSettings& settings,
                      std::string& error) {
  LogOptions o;
  auto declarations = logDeclarations(o);
  config::FlagSet flags("ov-query-records");
  for (auto& [name, option] : declarations) flags.Register(option.VarPtr.MakeValue(), name, option.Usage);
  // Each pair goes through the command-line parser as one --name=value
  // argument, so values are checked and reported as the converter does.
  std::vector<std::string> args;
  for (const auto& [name, value] : options) {
    // A name with "=" would shift the split: "a=b" with value "c" becomes --a=b=c, which reads as
    // flag a.
    if (name.empty() || name.front() == '-' || name.find('=') != std::string::npos) {
      error = "invalid option name " + config::quote(name);
      return false;
    }
    args.push_back("--" + name + "=" + value);
  }
  if (config::Status err = flags.ParseArgs(args)) {
    error = err->Message();
    return false;
  }
  // Zero parses as a number, so the range check still has to follow the parser.
  return settingsFromOptions(o, settings, error);
}

}  // namespace ov::logs
