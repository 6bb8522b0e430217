/*
 * Sets up the configuration object: the link to the real process, the built-in options and the
 * registration of a program's own. Init must run before Add, which goes through flagSet, null
 * until then. Hide and Sensitive only record names, which other methods look up later, so they may
 * be called before or after the option itself is added.
 */
#include "config/config.h"

#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace ov::config {

namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    // write may take only part of the text, so the loop drops what was taken and offers the rest.
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;  // output errors are not reported
    text.remove_prefix(static_cast<size_t>(n));
  }
}

std::vector<std::string> processEnvironment() {
  std::vector<std::string> out;
  // environ itself can be null, for instance after clearenv, so it is tested before the
  // terminating entry.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

}  // namespace

Host processHost() {
  Host h;
  h.writeOut = [](std::string_view text) { writeAll(1, text); };
  h.writeErr = [](std::string_view text) { writeAll(2, text); };
  h.exit = [](int status) { std::exit(status); };
  h.environment = processEnvironment;
  h.newClient = [](std::string& err) { return ssm::NewClient(err); };
  return h;
}

Config::Config() : host(processHost()) {}

void Config::Init() {
  // A repeated Init skips this block, so options added since the first call stay registered.
  if (!flagSet) {
    flagSet = std::make_unique<FlagSet>(Name);
    ConfigFileStrict = true;
    Add(&ConfigFile, "config-file", "Read configuration from this array of files");
    Add(&ConfigFileStrict, "config-file-strict",
        "Return an error if any of config-file files don't exist or can't be read from");
    Add(&ParameterStorePrefix, "parameter-store-prefix", "Parameter store prefixes comma separated");
    Add(&requests.version, "version", "Show version and exit");
    Add(&requests.buildVersion, "build-version", "Show build version and exit");
    Add(&requests.help, "help", "Show this usage message");
    // Both names are bound to one variable, so either raises the same request.
    Add(&requests.help, "h", "Show this usage message");
    Add(&requests.helpJson, "help-json", "Show this usage message as JSON");
    Hide({"h", "build-version"});
    sensitive.clear();
  }
  bundles.clear();
  sources.clear();
}

void Config::Add(const VarPtr& var, const std::string& name, const std::string& usage) {
  std::unique_ptr<Value> value = var.MakeValue();
  if (!value) fatalError("variable type not supported for option " + name);
  flagSet->Register(std::move(value), name, usage);
}

void Config::AddMultiple(const Options& options) {
  for (const auto& [name, option] : options) {
    if (option == nullptr) fatalError("variable type not supported for option " + name);
    Add(option->VarPtr, name, option->Usage);
    if (option->Hidden) Hide({name});
    if (option->Sensitive) Sensitive({name});
  }
}

void Config::Hide(std::initializer_list<std::string> names) {
  hidden.insert(hidden.end(), names.begin(), names.end());
}

void Config::Sensitive(std::initializer_list<std::string> names) {
  sensitive.insert(names.begin(), names.end());
}

bool Config::isHidden(std::string_view name) const {
  for (const std::string& h : hidden)
    if (h == name) return true;
  return false;
}

void mapAdd(Settings& dst, const Settings& src) {
  // On a name present in both maps the value from src wins.
  for (const auto& [k, v] : src) dst[k] = v;
}

std::vector<std::string> splitCommas(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      // The text after the last comma is always a piece: "a," gives "a" and "", and empty text
      // gives one empty piece.
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace ov::config
