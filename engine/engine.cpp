/*
 * Turns options into an immutable Engine and digests queries through a Digester. Option pairs are
 * parsed into EngineOptions, which configFromOptions turns into an EngineConfig, and the last
 * create() joins that with the digestor of its mode. A Digester runs that digestor into its reused
 * output, then either hashes the digest at once or queues it. Queued digests are views or copies
 * that hashQueue() hashes together, so viewed bytes must stay unchanged until then.
 */
#include "engine/engine.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "config/flagset.h"
#include "config/quote.h"
#include "engine/query_id.h"

namespace ov::engine {

namespace {

namespace dg = ov::digest;

using RegexpSetter = std::optional<std::string> (*)(dg::EngineSettings&, std::string_view);

// These wrappers give the setters one signature so that kRegexpOptions can hold them. A returned
// string is the error detail; an empty optional means the expression was accepted.
std::optional<std::string> setProtect(dg::EngineSettings& s, std::string_view p) {
  return s.SetPreserveLiteralRegexp(p);
}
std::optional<std::string> setTables(dg::EngineSettings& s, std::string_view p) { return s.SetTablesStripRegexp(p); }
std::optional<std::string> setWhere(dg::EngineSettings& s, std::string_view p) {
  return s.SetWhereClauseStripRegexp(p);
}
std::optional<std::string> setAllColumns(dg::EngineSettings& s, std::string_view p) {
  return s.SetColumnStripRegexp(p);
}
// The verb list limits the expression to insert statements, leaving what the general option set
// for the other verbs.
std::optional<std::string> setInsertColumns(dg::EngineSettings& s, std::string_view p) {
  return s.SetColumnStripRegexp(p, {"insert"});
}
std::optional<std::string> setSelectColumns(dg::EngineSettings& s, std::string_view p) {
  return s.SetColumnStripRegexp(p, {"select"});
}
std::optional<std::string> setUpdateColumns(dg::EngineSettings& s, std::string_view p) {
  return s.SetColumnStripRegexp(p, {"update"});
}

// The regular-expression options in the order they are applied. Because
// strip-columns-regexp comes before the per-verb options, a per-verb option
// that is set replaces it for its verb.
struct RegexpOption {
  const char* name;
  // A pointer to member, so one loop can read each option's text from whichever EngineOptions it
  // is given.
  std::string EngineOptions::*text;
  RegexpSetter apply;
};

const RegexpOption kRegexpOptions[] = {
    {"digest-protect-regexp", &EngineOptions::digestProtectRegexp, setProtect},
    {"collapse-tables-regexp-select", &EngineOptions::collapseTablesRegexpSelect, setTables},
    {"collapse-where-cond-regexp", &EngineOptions::collapseWhereCondRegexp, setWhere},
    {"strip-columns-regexp", &EngineOptions::stripColumnsRegexp, setAllColumns},
    {"strip-columns-regexp-insert", &EngineOptions::stripColumnsRegexpInsert, setInsertColumns},
    {"strip-columns-regexp-select", &EngineOptions::stripColumnsRegexpSelect, setSelectColumns},
    {"strip-columns-regexp-update", &EngineOptions::stripColumnsRegexpUpdate, setUpdateColumns},
};

// For the text ( given to strip-columns-regexp this yields: Invalid strip-columns-regexp regexp
// "(": followed by the detail.
std::string regexpError(std::string_view name, std::string_view text, std::string_view detail) {
  return "Invalid " + std::string(name) + " regexp " + config::quote(text) + ": " + std::string(detail);
}

// The tool's options for its own input and output.
constexpr std::string_view kFrontEndOptions[] = {
    "decimal", "extra-fields", "field-sep", "help-secret", "license", "record-sep",
    "show-digest", "show-tags", "show-verb", "threads",
};

}  // namespace

bool isFrontEndOption(std::string_view name) {
  return std::find(std::begin(kFrontEndOptions), std::end(kFrontEndOptions), name) != std::end(kFrontEndOptions);
}

// On failure config is left partly filled, with mode, flags and lists already set, so a caller
// must discard it. The mode, redisCommands and triggerFlags values of the options are dereferenced
// unchecked and must be set.
bool configFromOptions(const EngineOptions& o, EngineConfig& config, std::string& error) {
  config.mode = o.mode->String();
  // The cast relies on the option's integer values being those of CommandSet.
  config.redisCommands = static_cast<ov::redis::CommandSet>(o.redisCommands->Int());
  config.flags = digestFlagWord(o);
  dg::EngineSettings& s = config.settings;
  // Starts from the defaults, since unset expressions and triggers are skipped below and would
  // otherwise keep values from an earlier use of config.
  s = dg::EngineSettings{};
  s.MaxDigestLength = clampDigestLength(o.maxDigestLength);
  // The long lists go straight into their compact form: a stop-word list
  // read from a file can hold millions of entries.
  s.CollapsePrefixes = dg::TextList::from(o.digestPfxCollapse.Items());
  s.CollapsePrefixes.shrink_to_fit();
  s.StopWords = dg::TextList::from(o.digestStopwords.Items());
  s.StopWords.shrink_to_fit();
  // Regular expressions are applied only for texts that are set.
  for (const RegexpOption& item : kRegexpOptions) {
    const std::string& text = o.*item.text;
    if (text.empty()) continue;
    if (auto err = item.apply(s, text)) {
      error = regexpError(item.name, text, *err);
      return false;
    }
  }
  const std::vector<std::string>& triggers = o.digestFlagTriggers.Items();
  // Trigger flags count only together with trigger texts; without texts the settings keep their
  // default for both.
  if (!triggers.empty()) {
    s.SetDigestFlagTriggers(static_cast<uint32_t>(o.triggerFlags->Int()), dg::TextList::from(triggers));
  }
  return true;
}

std::unique_ptr<Engine> Engine::create(EngineConfig config, std::string& error) {
  // The lookup comes first because config is moved into the engine below.
  const digestor fn = findDigestor(config.mode, config.redisCommands);
  if (fn == nullptr) {
    error = "no digestor for mode \"" + config.mode + "\"";
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<Engine>(new Engine(std::move(config), fn));
}

std::unique_ptr<Engine> Engine::create(const EngineOptions& opts, std::string& error) {
  EngineConfig config;
  if (!configFromOptions(opts, config, error)) return nullptr;
  return create(std::move(config), error);
}

// The declarations tie the parser's values to opts, so parsing fills opts and the overload for
// parsed options finishes the work. The first bad name or value ends it with a null result.
std::unique_ptr<Engine> Engine::create(const OptionList& options, std::string& error) {
  EngineOptions opts;
  Declarations digest = digestDeclarations(opts);
  config::FlagSet flags("ov-query-id");
  const auto registerOption = [&](const std::string& name, const config::Option& option) {
    flags.Register(option.VarPtr.MakeValue(), name, option.Usage);
  };
  // The mode and the Redis command table are not among the digest declarations and are registered
  // separately.
  for (const auto& [name, option] : digest.items) registerOption(name, option);
  registerOption("mode", modeDeclaration(opts));
  registerOption("redis-commands", redisCommandsDeclaration(opts));

  // Each pair goes through the command-line parser as one --name=value
  // argument, so values are checked and reported exactly as the tool does.
  std::vector<std::string> args;
  args.reserve(options.size());
  for (const auto& [name, value] : options) {
    // A name holding = would shift where the argument is split: name a=b with value c would become
    // --a=b=c, which reads as option a with value b=c. A leading dash would add a third one.
    if (name.empty() || name.front() == '-' || name.find('=') != std::string::npos) {
      error = "invalid option name " + config::quote(name);
      return nullptr;
    }
    if (isFrontEndOption(name)) {
      error = "option -" + name + " belongs to the tool's input and output, not to an engine";
      return nullptr;
    }
    args.push_back("--" + name + "=" + value);
  }
  if (config::Status err = flags.ParseArgs(args)) {
    error = err->Message();
    return nullptr;
  }
  // The option texts are done with once parsed.
  args.clear();
  args.shrink_to_fit();
  return create(opts, error);
}

bool Digester::digestOnly(std::span<char> query, std::string& error) {
  // Reset first, so neither a fault nor the batch path leaves the ID of an earlier query behind.
  id_ = 0;
  const Engine& engine = *engine_;
  return applyDigest(engine.digestFunction(), engine.settings(), query, engine.digestFlags(), out_, error);
}

bool Digester::digest(std::span<char> query, std::string& error) {
  if (!digestOnly(query, error)) return false;
  id_ = queryIdOf(out_.digest);
  return true;
}

// An in-place digest is a view into buffer_, so the result is good only until the next text is
// copied there.
bool Digester::digestCopy(std::string_view text, std::string& error) {
  buffer_.assign(text);
  return digest(std::span<char>(buffer_.data(), buffer_.size()), error);
}

// Inline, as it runs once a record.
inline bool Digester::queueDigest(bool mayView) {
  const std::string_view d = out_.digest;
  // An empty digest has no bytes to keep, so it is queued without a copy.
  if (!mayView && !d.empty()) {
    // Must run before the push below, as queue_.size() is the index the digest is about to take.
    // An offset is kept because appending may move the bytes of copies_: after a first copy of 10
    // bytes, the next one has offset 10.
    copied_.push_back({queue_.size(), copies_.size()});
    copies_.append(d);
  }
  // For a copied digest only the length of this view is used later; hashQueue() replaces its
  // pointer.
  queue_.push_back(d);
  return true;
}

bool Digester::queue(std::span<char> query, std::string& error) {
  if (!digestOnly(query, error)) return false;
  // Compared as addresses: the digest may lie in another buffer altogether.
  const auto at = reinterpret_cast<uintptr_t>(out_.digest.data());
  const auto begin = reinterpret_cast<uintptr_t>(query.data());
  // With a 20-byte query at address 1000, a 12-byte digest at 1000 ends at 1012, within 1020, and
  // is viewed; one in scratch lies outside and is copied.
  return queueDigest(at >= begin && at + out_.digest.size() <= begin + query.size());
}

bool Digester::queueCopy(std::string_view text, std::string& error) {
  buffer_.assign(text);
  // The next text reuses the buffer, so the digest is queued as a copy.
  if (!digestOnly(std::span<char>(buffer_.data(), buffer_.size()), error)) return false;
  return queueDigest(false);
}

// Copied digests get their final views here, once copies_ has stopped growing. The IDs live in
// ids_, apart from the queue, so the returned span survives clearQueue().
std::span<const uint64_t> Digester::hashQueue() {
  for (const Copied& c : copied_) {
    queue_[c.index] = std::string_view(copies_.data() + c.offset, queue_[c.index].size());
  }
  // Sized before hashing, because queryIdsOf writes one ID per digest through a bare pointer.
  ids_.resize(queue_.size());
  queryIdsOf(queue_, ids_.data());
  clearQueue();
  return ids_;
}

// positions must name the text of each queued digest. If text 1 of three fails, positions holds 0
// and 2, so the second hash goes to ids[2]. An empty queue writes nothing.
void Digester::placeIds(const size_t* positions, uint64_t* ids) {
  const std::span<const uint64_t> hashed = hashQueue();
  for (size_t k = 0; k < hashed.size(); ++k) ids[positions[k]] = hashed[k];
}

}  // namespace ov::engine
