#pragma once

// The configuration object: a program declares typed options once and has
// them filled from the command line, the environment (EnvPrefix_NAME),
// JSON configuration files and the parameter store, in that order of
// strength, and can print usage listings as text or JSON.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "config/bundle.h"
#include "config/error.h"
#include "config/flagset.h"
#include "config/kinds.h"
#include "config/option.h"
#include "config/value.h"
#include "config/ssm/ssm_client.h"

namespace ov::config {


// Source words: which source supplied an option's value.
inline constexpr char kSourceCmdline[] = "cmdline";
inline constexpr char kSourceArgs[] = "args";
inline constexpr char kSourceEnviron[] = "environ";
inline constexpr char kSourceCfgfile[] = "cfgfile";
inline constexpr char kSourceAwsps[] = "awsps";

struct ConfigSt {
  std::unique_ptr<FlagSet> flagSet;
  std::string Name;
  ::ov::config::Version Version;
  std::string Synopsis;
  std::string ConfigFile;
  std::string EnvPrefix;
  std::string ParameterStorePrefix;
  std::vector<std::string> hidden;
  std::set<std::string> sensitive;
  std::map<std::string, Settings> bundles;
  std::map<std::string, std::string> sources;
  std::unique_ptr<ssm::Client> ssmClient;
  std::string BuildVersion;
  bool ConfigFileStrict = false;
};

// What the process-wide side of start-up goes through: standard output,
// process exit, the environment, the process arguments and the
// parameter-store client. Tests replace these.
struct Host {
  std::function<void(std::string_view)> writeOut;
  // Standard error, for warnings; may be empty (warnings are then only kept).
  std::function<void(std::string_view)> writeErr;
  // Ends the process; must not return normally (a test may throw).
  std::function<void(int)> exit;
  // Entries NAME=value.
  std::function<std::vector<std::string>()> environment;
  // The process arguments after the program name.
  std::vector<std::string> args;
  // Makes the parameter-store client; null with err set on failure.
  std::function<std::unique_ptr<ssm::Client>(std::string& err)> newClient;
  // A monotonic clock for the parameter store's time limit; empty means
  // std::chrono::steady_clock.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

// A value that a source offered and its option refused.
struct Rejected {
  std::string name;
  std::string text;
  std::string error;
};

// The real process: stdout, stderr, exit(), environ, no arguments, the AWS
// client.
Host processHost();

class Config : public ConfigSt {
 public:
  Config();

  Host host;

  // The built-in request options.
  struct Requests {
    bool version = false;
    bool buildVersion = false;
    bool help = false;
    bool helpJson = false;
  } requests;

  // Creates the option set and registers the built-in options on the first
  // call; every call starts bundles and sources afresh.
  void Init();

  // Registers one option bound to var. An unsupported variable kind stops
  // the program with "variable type not supported for option NAME".
  void Add(const VarPtr& var, const std::string& name, const std::string& usage);
  void AddMultiple(const Options& options);
  void Hide(std::initializer_list<std::string> names);
  void Sensitive(std::initializer_list<std::string> names);

  FlagSet& flags() { return *flagSet; }
  const FlagSet& flags() const { return *flagSet; }

  // Fills every option from its sources (the process arguments from host,
  // or the given list), serving the version, build-version, help and JSON
  // help requests, which end the process.
  Status Parse();
  Status Parse(const std::vector<std::string>& args);

  // Option names and values from environment entries NAME=value that
  // start with EnvPrefix and "_".
  Settings Normalize(const std::vector<std::string>& environ) const;

  // The text usage listing and the JSON document on host.writeOut.
  void Usage(bool showHidden);
  void UsageJSON(bool showHidden, bool indent);
  std::string usageText(bool showHidden);
  std::string marshal(bool showHidden);

  // Configuration files and the parameter store.
  Status readFile(const std::string& path);
  Status readJsonBuffer(std::string_view bytes);
  Status readParameterStore(const std::string& prefixes, Settings& out);
  Status createClient();

  // Parsing steps. setMultiple lists in `rejected` (when given) every entry
  // that its option refused.
  Status setMultiple(const std::string& source, const std::optional<Settings>& settings,
                     std::vector<Rejected>* rejected = nullptr);
  bool flagWasSet(std::string_view name) const { return flagSet->WasSet(name); }
  Settings flattenFlagset() const;
  std::vector<std::string> changedOpts(const Settings& snapshot) const;
  Status collectBundleHits(const std::string& source, const std::vector<std::string>& args);

  const std::map<std::string, std::string>& Sources() const { return sources; }

  // The warnings of the last Parse, one line each (without the line feed):
  // environment and parameter-store values that their option refused, and
  // configuration-file members that were skipped (no such option, or a value
  // no option takes). They are written on host.writeErr once, when Parse
  // ends or before it prints the usage.
  const std::vector<std::string>& Warnings() const { return warnings; }

 private:
  Status parse(const std::string& source, const std::vector<std::string>& args);
  Status parseSources(const std::string& source, const std::vector<std::string>& args);
  void warnRejected(const std::vector<Rejected>& rejected,
                    const std::function<std::string(const std::string&)>& shownName);
  void showWarnings();
  // Adds a warning unless the same line is already there: the dry pass and
  // the real pass read the same files.
  void warnOnce(std::string line);

  std::vector<std::string> warnings;
  // The lines of `warnings` again, so that warnOnce finds a repeat in
  // constant time however many lines there are.
  std::unordered_set<std::string> warned;
  size_t warningsShown = 0;
  // Full parameter name by option name, from the last readParameterStore.
  std::map<std::string, std::string> parameterNames;
  Status readConfigFiles();
  // Applies one JSON document; a document that cannot be used is reported
  // with `source` (a file name) in front when it is not empty.
  Status applyJsonDocument(std::string_view bytes, const std::string& source);
  bool isHidden(std::string_view name) const;
  std::string usageJson(bool showHidden, bool indent);
};

// Copies every entry of src into dst.
void mapAdd(Settings& dst, const Settings& src);

// Splits text at every comma; empty pieces are kept.
std::vector<std::string> splitCommas(std::string_view text);

}  // namespace ov::config
