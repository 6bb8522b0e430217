#include "lib/engine.h"

#include <mutex>
#include <optional>

#include "config/flagset.h"
#include "config/quote.h"
#include "digest/settings.h"
#include "tools/ov-query-id/setup.h"

namespace ov::engine {

namespace {

namespace dg = ov::digest;

using RegexpSetter = std::optional<std::string> (*)(std::string_view);

std::optional<std::string> setAllColumns(std::string_view p) { return dg::SetColumnStripRegexp(p); }
std::optional<std::string> setInsertColumns(std::string_view p) {
  return dg::SetColumnStripRegexp(p, {"insert"});
}
std::optional<std::string> setSelectColumns(std::string_view p) {
  return dg::SetColumnStripRegexp(p, {"select"});
}
std::optional<std::string> setUpdateColumns(std::string_view p) {
  return dg::SetColumnStripRegexp(p, {"update"});
}

// The regular-expression options in the order the tool applies them.
// Because strip-columns-regexp comes before the per-verb options, a per-verb
// option that is set replaces it for its verb.
struct RegexpOption {
  const char* name;
  std::string tool::ToolOptions::*text;
  RegexpSetter apply;
};

const RegexpOption kRegexpOptions[] = {
    {"digest-protect-regexp", &tool::ToolOptions::digestProtectRegexp, dg::SetPreserveLiteralRegexp},
    {"collapse-tables-regexp-select", &tool::ToolOptions::collapseTablesRegexpSelect,
     dg::SetTablesStripRegexp},
    {"collapse-where-cond-regexp", &tool::ToolOptions::collapseWhereCondRegexp,
     dg::SetWhereClauseStripRegexp},
    {"strip-columns-regexp", &tool::ToolOptions::stripColumnsRegexp, setAllColumns},
    {"strip-columns-regexp-insert", &tool::ToolOptions::stripColumnsRegexpInsert, setInsertColumns},
    {"strip-columns-regexp-select", &tool::ToolOptions::stripColumnsRegexpSelect, setSelectColumns},
    {"strip-columns-regexp-update", &tool::ToolOptions::stripColumnsRegexpUpdate, setUpdateColumns},
};

RegexpSetter setterOf(std::string_view name) {
  for (const RegexpOption& item : kRegexpOptions)
    if (name == item.name) return item.apply;
  return nullptr;
}

std::string regexpError(std::string_view name, std::string_view text, std::string_view detail) {
  return "Invalid " + std::string(name) + " regexp " + config::quote(text) + ": " +
         std::string(detail);
}

// The tool's message for the first regular expression that does not
// compile, checked without touching the engine's settings.
std::optional<std::string> checkRegexps(const ProcessSettings& want) {
  for (const auto& [name, text] : want.regexps) {
    if (name == "digest-protect-regexp" && text == "*") continue;
    std::string detail;
    if (dg::compileRegexp(text, detail) == nullptr) return regexpError(name, text, detail);
  }
  return std::nullopt;
}

// Writes want into the engine's process-wide settings from their engine
// defaults, as the tool's start-up does. Only called while no engine lives.
std::optional<std::string> applySettings(const ProcessSettings& want) {
  dg::EngineSettings& s = dg::Settings();
  s.PreserveLiteralRegexp.reset();
  s.PreserveAllLiterals = false;
  s.InsertColumnsRegexp.reset();
  s.SelectColumnsRegexp.reset();
  s.UpdateColumnsRegexp.reset();
  s.TablesRegexp.reset();
  s.WhereClauseRegexp.reset();
  dg::SetDigestFlagTriggers(0, {});

  s.MaxDigestLength = want.maxDigestLength;
  s.CollapsePrefixes = want.collapsePrefixes;
  s.StopWords = want.stopWords;
  for (const auto& [name, text] : want.regexps) {
    if (auto err = setterOf(name)(text)) return regexpError(name, text, *err);
  }
  if (!want.triggers.empty()) dg::SetDigestFlagTriggers(want.triggerFlags, want.triggers);
  return std::nullopt;
}

// Engines alive in the process and the settings they share. Creation and
// destruction take the lock; digest calls only read the settings, which
// cannot change while an engine lives.
struct SharedSettings {
  std::mutex mu;
  size_t live = 0;
  ProcessSettings current;
};

// Never destroyed: engines held in static storage (the tool's) give their
// settings back during exit, after function-local statics made later than
// them would already be gone.
SharedSettings& shared() {
  static SharedSettings* s = new SharedSettings;
  return *s;
}

std::optional<std::string> acquire(const ProcessSettings& want) {
  SharedSettings& s = shared();
  std::lock_guard lock(s.mu);
  if (s.live > 0) {
    if (want == s.current) {
      ++s.live;
      return std::nullopt;
    }
    if (auto err = checkRegexps(want)) return err;
    return "engine settings differ from those of a live engine in this process: " +
           want.differences(s.current) +
           " (these options are process-wide: every engine alive at the same time must give "
           "them the same values)";
  }
  if (auto err = applySettings(want)) return err;
  s.current = want;
  s.live = 1;
  return std::nullopt;
}

void release() {
  SharedSettings& s = shared();
  std::lock_guard lock(s.mu);
  if (s.live > 0) --s.live;
}

// The base options of the tool that concern its input and output, not an
// engine.
bool isRecordLoopOption(std::string_view name) {
  tool::ToolOptions scratch;
  const tool::Declarations base = tool::baseDeclarations(scratch);
  return name != "mode" && base.items.count(std::string(name)) > 0;
}

}  // namespace

ProcessSettings ProcessSettings::fromOptions(const tool::ToolOptions& o) {
  ProcessSettings p;
  p.maxDigestLength = tool::clampDigestLength(o.maxDigestLength);
  p.collapsePrefixes = o.digestPfxCollapse.Items();
  p.stopWords = o.digestStopwords.Items();
  for (const RegexpOption& item : kRegexpOptions) {
    const std::string& text = o.*item.text;
    if (!text.empty()) p.regexps.emplace_back(item.name, text);
  }
  p.triggers = o.digestFlagTriggers.Items();
  if (!p.triggers.empty()) p.triggerFlags = static_cast<uint32_t>(o.triggerFlags->Int());
  return p;
}

std::string ProcessSettings::differences(const ProcessSettings& other) const {
  std::string out;
  const auto note = [&](bool differs, std::string_view name) {
    if (!differs) return;
    if (!out.empty()) out += ", ";
    out += name;
  };
  note(maxDigestLength != other.maxDigestLength, "max-digest-length");
  note(collapsePrefixes != other.collapsePrefixes, "digest-pfx-collapse");
  note(stopWords != other.stopWords, "digest-stopwords");
  for (const RegexpOption& item : kRegexpOptions) {
    const auto textOf = [&](const ProcessSettings& p) {
      for (const auto& [name, text] : p.regexps)
        if (name == item.name) return text;
      return std::string();
    };
    note(textOf(*this) != textOf(other), item.name);
  }
  note(triggers != other.triggers, "digest-flag-triggers");
  note(triggers == other.triggers && triggerFlags != other.triggerFlags, "trigger-flags");
  return out;
}

std::vector<std::string> engineOptionNames() {
  tool::ToolOptions scratch;
  std::vector<std::string> names{"mode"};
  for (const auto& [name, option] : tool::digestDeclarations(scratch).items) names.push_back(name);
  return names;
}

std::unique_ptr<Engine> Engine::create(const tool::ToolOptions& opts, std::string& error) {
  const std::string mode = opts.mode->String();
  const tool::digestor fn = tool::findDigestor(mode);
  if (fn == nullptr) {
    error = "no digestor for mode \"" + mode + "\"";
    return nullptr;
  }
  if (auto err = acquire(ProcessSettings::fromOptions(opts))) {
    error = *err;
    return nullptr;
  }
  std::unique_ptr<Engine> engine(new Engine(mode, fn, tool::digestFlagWord(opts)));
  if (!engine->hasher_.ok()) {
    error = "unable to set up MD5";
    return nullptr;  // the destructor gives the settings back
  }
  return engine;
}

std::unique_ptr<Engine> Engine::create(const OptionList& options, std::string& error) {
  tool::ToolOptions opts;
  tool::Declarations digest = tool::digestDeclarations(opts);
  tool::Declarations base = tool::baseDeclarations(opts);
  config::FlagSet flags("ov-query-id");
  const auto registerOption = [&](const std::string& name, const config::Option& option) {
    flags.Register(option.VarPtr.MakeValue(), name, option.Usage);
  };
  for (const auto& [name, option] : digest.items) registerOption(name, option);
  registerOption("mode", base.items.at("mode"));

  // Each pair goes through the command-line parser as one --name=value
  // argument, so values are checked and reported exactly as the tool does.
  std::vector<std::string> args;
  args.reserve(options.size());
  for (const auto& [name, value] : options) {
    if (name.empty() || name.front() == '-' || name.find('=') != std::string::npos) {
      error = "invalid option name " + config::quote(name);
      return nullptr;
    }
    if (isRecordLoopOption(name)) {
      error = "option -" + name + " belongs to the tool's input and output, not to an engine";
      return nullptr;
    }
    args.push_back("--" + name + "=" + value);
  }
  if (config::Status err = flags.ParseArgs(args)) {
    error = err->Message();
    return nullptr;
  }
  return create(opts, error);
}

Engine::Engine(std::string mode, tool::digestor fn, uint32_t flags)
    : mode_(std::move(mode)), fn_(fn), flags_(flags) {}

Engine::~Engine() { release(); }

bool Engine::digest(std::span<char> query, std::string& error) {
  id_ = 0;
  if (!tool::applyDigest(fn_, query, flags_, out_, error)) return false;
  try {
    id_ = hasher_(out_.digest);
  } catch (const std::exception& e) {
    error.assign("panic detected: ").append(e.what());
    out_.clear();
    return false;
  }
  return true;
}

bool Engine::digestCopy(std::string_view text, std::string& error) {
  buffer_.assign(text);
  return digest(std::span<char>(buffer_.data(), buffer_.size()), error);
}

}  // namespace ov::engine
