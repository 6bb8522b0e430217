/*
 * Declares the converter's options and gives its configuration an identity. The programs that use
 * it call initRecordsConfig first, then build the map with recordsDeclarations and register it
 * with addDeclarations.
 */
#include "tools/ov-query-records/options.h"

namespace ov::tool {
extern const char kBuildStamp[];
}  // namespace ov::tool

namespace ov::records {

// The declarations point into o, so o must stay in place for as long as they are used.
std::map<std::string, config::Option> recordsDeclarations(RecordsOptions& o) {
  std::map<std::string, config::Option> m = logs::logDeclarations(o);
  m["license"] = config::Option{"Print the usage terms of this program", &o.license, false, false};
  m["flush-after"] = config::Option{
      "Live input: after this long without input, entries that look complete are written (e.g. 200ms)",
      &o.flushAfter, false, false};
  return m;
}

// Passes on addresses of the map's own elements, so the caller's map must not be destroyed or lose
// entries while cfg uses them.
void addDeclarations(config::Config& cfg, std::map<std::string, config::Option>& declarations) {
  config::Options options;
  for (auto& [name, option] : declarations) options[name] = &option;
  cfg.AddMultiple(options);
}

void initRecordsConfig(config::Config& cfg) {
  cfg.Name = "ov-query-records";
  cfg.Version = OV_QUERY_ID_VERSION;
  cfg.Synopsis =
      "a converter of database logs into the query records that ov-query-id reads.\n\n"
      "Usage: ov-query-records [options] FORMAT [FILE...]\n"
      "Reads the log of each FILE in turn, or standard input when no FILE is given or FILE is -, and writes one "
      "record per statement: time, user, database and duration in microseconds, each ended by a tab, then the "
      "statement and a NUL byte.\n"
      "FORMAT: " +
      logs::formatNames() + ".";
  cfg.ConfigFile = "/etc/orvanta/ov-query-records.conf";
  cfg.EnvPrefix = "OV_RECORDS";
  cfg.ParameterStorePrefix.clear();
  cfg.BuildVersion = tool::kBuildStamp;
  // Comes last, once every preset above is in place.
  cfg.Init();
}

}  // namespace ov::records
