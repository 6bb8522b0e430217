#include "tools/ov-query-id/setup.h"

#include <functional>

#include "config/quote.h"
#include "digest/flags.h"
#include "digest/settings.h"
#include "tools/ov-query-id/license.h"

namespace ov::tool {

namespace {

struct RegexpOption {
  const char* name;
  const std::string* text;
  std::function<std::optional<std::string>(std::string_view)> apply;
};

// Hands the non-empty regular-expression options to the engine, in order;
// the first that does not compile ends the sequence.
config::Status applyRegexps(const ToolOptions& o) {
  namespace dg = ov::digest;
  const RegexpOption items[] = {
      {"digest-protect-regexp", &o.digestProtectRegexp, dg::SetPreserveLiteralRegexp},
      {"collapse-tables-regexp-select", &o.collapseTablesRegexpSelect, dg::SetTablesStripRegexp},
      {"collapse-where-cond-regexp", &o.collapseWhereCondRegexp, dg::SetWhereClauseStripRegexp},
      {"strip-columns-regexp", &o.stripColumnsRegexp,
       [](std::string_view p) { return dg::SetColumnStripRegexp(p); }},
      {"strip-columns-regexp-insert", &o.stripColumnsRegexpInsert,
       [](std::string_view p) { return dg::SetColumnStripRegexp(p, {"insert"}); }},
      {"strip-columns-regexp-select", &o.stripColumnsRegexpSelect,
       [](std::string_view p) { return dg::SetColumnStripRegexp(p, {"select"}); }},
      {"strip-columns-regexp-update", &o.stripColumnsRegexpUpdate,
       [](std::string_view p) { return dg::SetColumnStripRegexp(p, {"update"}); }},
  };
  for (const RegexpOption& item : items) {
    if (item.text->empty()) continue;
    if (auto err = item.apply(*item.text))
      return config::fail("Invalid " + std::string(item.name) + " regexp " +
                          config::quote(*item.text) + ": " + *err);
  }
  return std::nullopt;
}

void fillToolSettings(const ToolOptions& o, ToolSettings& s) {
  s.recordSep = o.recordSep.Get();
  s.fieldSep = o.fieldSep.Get();
  s.extraFields = o.extraFields;
  s.decimal = o.decimal;
  s.showDigest = o.showDigest;
  s.showVerb = o.showVerb;
  s.showTags = o.showTags;
  s.mode = o.mode->String();
  s.digestFlags = digestFlagWord(o);
  s.threads = o.threads;
}

}  // namespace

int64_t clampDigestLength(int64_t v) {
  // One unsigned comparison covers 0, the negatives and the values above
  // the cap.
  if (static_cast<uint64_t>(v) - 1 > static_cast<uint64_t>(kMaxDigestLengthCap - 1))
    return kMaxDigestLengthCap;
  return v;
}

uint32_t digestFlagWord(const ToolOptions& o) {
  const config::StringChoose* rules[] = {
      o.collapseSelectTables.get(), o.collapseWhereConditions.get(), o.digestTags.get(),
      o.stripCase.get(),            o.stripInsertColumns.get(),      o.stripSelectColumns.get(),
      o.stripUpdateColumns.get(),   o.truncateMultiStatements.get(),
  };
  uint32_t flags = 0;
  for (const config::StringChoose* rule : rules) flags |= static_cast<uint32_t>(rule->Int());
  if (!o.digestHexInObjectNames) flags |= ov::digest::FlagKeepHexInObjectNames;
  return flags;
}

config::Status baseSetup(config::Config& cfg, ToolOptions& opts) {
  Declarations base = baseDeclarations(opts);
  cfg.AddMultiple(base.options());
  if (config::Status err = cfg.Parse()) return err;
  if (opts.helpSecret) {
    cfg.Usage(true);
    cfg.host.exit(0);
  } else if (opts.license) {
    cfg.host.writeOut(std::string(licenseText()) + "\n");
    cfg.host.exit(0);
  }
  return std::nullopt;
}

config::Status setup(config::Config& cfg, ToolOptions& opts, ToolSettings& settings) {
  Declarations digest = digestDeclarations(opts);
  cfg.AddMultiple(digest.options());
  if (config::Status err = baseSetup(cfg, opts)) return err;

  auto& engine = ov::digest::Settings();
  engine.MaxDigestLength = clampDigestLength(opts.maxDigestLength);
  engine.CollapsePrefixes = opts.digestPfxCollapse.Items();
  engine.StopWords = opts.digestStopwords.Items();
  fillToolSettings(opts, settings);
  if (config::Status err = applyRegexps(opts)) return err;
  const auto& triggers = opts.digestFlagTriggers.Items();
  if (!triggers.empty())
    ov::digest::SetDigestFlagTriggers(static_cast<uint32_t>(opts.triggerFlags->Int()), triggers);
  return std::nullopt;
}

}  // namespace ov::tool
