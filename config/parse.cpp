// Parsing of all sources and their order of precedence.
//
// Precedence rests on the set marks of the option set: a source applies a
// value only to options that no stronger source has marked, so the real
// pass applies the sources from the strongest to the weakest. A dry pass
// runs first to learn which option bundles each source selects.

#include "config/config.h"
#include "config/quote.h"

namespace ov::config {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The option name that an environment entry NAME=value reaches and the
// position of its "="; none when the entry lacks the prefix or the "=".
std::optional<std::pair<std::string, size_t>> envOptionName(const std::string& entry,
                                                           const std::string& prefix) {
  if (entry.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const size_t eq = entry.find('=');
  if (eq == std::string::npos) return std::nullopt;
  if (eq < prefix.size()) return std::nullopt;  // the "=" lies inside the prefix itself
  std::string name = entry.substr(prefix.size(), eq - prefix.size());
  for (char& c : name) c = c == '_' ? '-' : lowerAscii(c);
  return std::make_pair(std::move(name), eq);
}

std::optional<Settings> lookup(const std::map<std::string, Settings>& bundles, const std::string& key) {
  auto it = bundles.find(key);
  if (it == bundles.end()) return std::nullopt;
  return it->second;
}

}  // namespace

Settings Config::Normalize(const std::vector<std::string>& environ) const {
  const std::string prefix = EnvPrefix + "_";
  Settings out;
  for (const std::string& entry : environ) {
    if (auto hit = envOptionName(entry, prefix)) out[hit->first] = entry.substr(hit->second + 1);
  }
  return out;
}

Status Config::setMultiple(const std::string& source, const std::optional<Settings>& settings,
                           std::vector<Rejected>* rejected) {
  if (!settings || settings->empty()) return std::nullopt;
  std::set<std::string> alreadySet;
  flagSet->VisitSet([&](const Flag& f) { alreadySet.insert(f.Name); });
  Status last;
  for (const auto& [name, text] : *settings) {
    if (alreadySet.count(name) > 0) continue;
    if (Status err = flagSet->SetByName(name, text)) {
      if (rejected != nullptr && flagSet->Lookup(name) != nullptr)
        rejected->push_back({name, text, err->Message()});
      last = std::move(err);
      continue;
    }
    sources[name] = source;
  }
  return last;
}

Settings Config::flattenFlagset() const {
  Settings out;
  flagSet->VisitSet([&](const Flag& f) { out[f.Name] = f.Value->String(); });
  return out;
}

std::vector<std::string> Config::changedOpts(const Settings& snapshot) const {
  std::vector<std::string> out;
  flagSet->VisitSet([&](const Flag& f) {
    auto it = snapshot.find(f.Name);
    const std::string before = it == snapshot.end() ? std::string() : it->second;
    if (f.Value->String() != before) out.push_back(f.Name);
  });
  return out;
}

Status Config::readConfigFiles() {
  for (const std::string& path : splitCommas(ConfigFile))
    if (Status err = readFile(path)) return err;
  return std::nullopt;
}

Status Config::collectBundleHits(const std::string& source, const std::vector<std::string>& args) {
  const FlagSet::State savedState = flagSet->SaveState();
  const std::string savedConfigFile = ConfigFile;
  std::set<std::string> seen;

  // Gathers the settings of the bundles marked as set in this phase, then
  // clears the marks for the next phase.
  const auto takeHits = [&]() {
    Settings hits;
    flagSet->VisitSet([&](const Flag& f) {
      const Bundle* bundle = f.Value->AsBundle();
      if (bundle == nullptr || !seen.insert(f.Name).second) return;
      if (auto settings = bundle->get()) mapAdd(hits, *settings);
    });
    flagSet->RestoreState(savedState);
    return hits;
  };
  const auto restore = [&]() {
    flagSet->RestoreState(savedState);
    ConfigFile = savedConfigFile;
    sources.clear();
  };

  if (Status err = flagSet->ParseArgs(args)) {
    restore();
    return err;
  }
  bundles[source] = takeHits();

  setMultiple(kSourceEnviron, Normalize(host.environment()));
  bundles[kSourceEnviron] = takeHits();

  if (!ConfigFile.empty()) {
    if (Status err = readConfigFiles()) {
      restore();
      return err;
    }
    bundles[kSourceCfgfile] = takeHits();
  }
  restore();
  return std::nullopt;
}

Status Config::Parse() { return parse(kSourceCmdline, host.args); }

Status Config::Parse(const std::vector<std::string>& args) { return parse(kSourceArgs, args); }

Status Config::parse(const std::string& source, const std::vector<std::string>& args) {
  warnings.clear();
  warned.clear();
  warningsShown = 0;
  Status result = parseSources(source, args);
  showWarnings();
  return result;
}

void Config::warnRejected(const std::vector<Rejected>& rejected,
                          const std::function<std::string(const std::string&)>& shownName) {
  for (const Rejected& r : rejected) {
    std::string line = Name.empty() ? std::string() : Name + ": ";
    line += "ignoring " + shownName(r.name);
    if (sensitive.count(r.name) > 0) {
      // Neither the value nor an error text that quotes it.
      const bool quotesValue = !r.text.empty() && r.error.find(r.text) != std::string::npos;
      line += " (value not shown): " + (quotesValue ? std::string("value rejected") : r.error);
    } else {
      line += "=" + quote(r.text) + ": " + r.error;
    }
    warnings.push_back(std::move(line));
  }
}

void Config::warnOnce(std::string line) {
  if (warned.insert(line).second) warnings.push_back(std::move(line));
}

void Config::showWarnings() {
  for (; warningsShown < warnings.size(); ++warningsShown) {
    if (host.writeErr) host.writeErr(warnings[warningsShown] + "\n");
  }
}

Status Config::parseSources(const std::string& source, const std::vector<std::string>& args) {
  Init();
  if (EnvPrefix.find('=') != std::string::npos)
    return fail("invalid character in environment prefix: '='");

  if (Status err = collectBundleHits(source, args)) return err;
  if (!ParameterStorePrefix.empty()) {
    if (Status err = createClient()) return err;
  }

  // Command line and the bundles it selected.
  if (Status err = setMultiple(kSourceCmdline, lookup(bundles, kSourceCmdline))) return err;
  if (Status err = setMultiple(kSourceArgs, lookup(bundles, kSourceArgs))) return err;
  const Settings snapshot = flattenFlagset();
  if (Status err = flagSet->ParseArgs(args)) return err;
  for (const std::string& name : changedOpts(snapshot)) sources[name] = source;

  if (requests.version) {
    host.writeOut(Name + " version " + Version.String() + "\n");
    host.exit(0);
  }
  if (requests.buildVersion) {
    host.writeOut(BuildVersion + "\n");
    host.exit(0);
  }

  // Environment and its bundles; rejected environment values are ignored,
  // each with a warning.
  const std::vector<std::string> environment = host.environment();
  std::vector<Rejected> rejected;
  setMultiple(kSourceEnviron, Normalize(environment), &rejected);
  if (!rejected.empty()) {
    // The variable that gave a value: the last one that names the option.
    // One pass finds them all; a search per refused value would read the
    // environment again for each.
    const std::string envPrefix = EnvPrefix + "_";
    std::map<std::string, std::string> variables;
    for (const Rejected& r : rejected) variables.emplace(r.name, std::string());
    for (const std::string& entry : environment) {
      auto hit = envOptionName(entry, envPrefix);
      if (!hit) continue;
      if (auto it = variables.find(hit->first); it != variables.end()) it->second = entry.substr(0, hit->second);
    }
    warnRejected(rejected, [&](const std::string& option) { return variables[option]; });
  }
  if (Status err = setMultiple(kSourceEnviron, lookup(bundles, kSourceEnviron))) return err;

  // Configuration files and their bundles.
  if (!ConfigFile.empty()) {
    if (Status err = readConfigFiles()) return err;
  }
  if (Status err = setMultiple(kSourceCfgfile, lookup(bundles, kSourceCfgfile))) return err;

  // Parameter store; unknown names and rejected values are ignored.
  Settings fromStore;
  if (Status err = readParameterStore(ParameterStorePrefix, fromStore)) return err;
  rejected.clear();
  setMultiple(kSourceAwsps, fromStore, &rejected);
  warnRejected(rejected, [&](const std::string& option) {
    auto it = parameterNames.find(option);
    return "parameter " + (it == parameterNames.end() ? option : it->second);
  });

  if (requests.helpJson || requests.help) showWarnings();
  if (requests.helpJson) {
    UsageJSON(false, false);
    host.exit(0);
  } else if (requests.help) {
    Usage(false);
    host.exit(0);
  }
  return std::nullopt;
}

}  // namespace ov::config
