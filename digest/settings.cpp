/*
 * Compiles patterns and normalises trigger texts into the form the engine's settings hold, and
 * wraps the matching calls. The setters that take a pattern return nullopt on success and an error
 * text otherwise. They differ in what a failed compile leaves: the tables and where-clause setters
 * keep the earlier expression, while the column and literal setters have already dropped it.
 */
#include "digest/settings.h"

#include <re2/re2.h>

namespace ov::digest {

// delete needs the complete RE2 type, which re2.h supplies here, to run its destructor.
void RegexpDeleter::operator()(re2::RE2* re) const { delete re; }

Regexp compileRegexp(std::string_view pattern, std::string& error) {
  // Latin-1 makes every byte one character, so any byte text can be matched
  // without UTF-8 decoding concerns; errors are returned, never logged.
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  // Among alternatives that match at one place the first written wins: a|ab finds "a" in "ab".
  options.set_longest_match(false);
  options.set_log_errors(false);
  Regexp re(new re2::RE2(re2::StringPiece(pattern.data(), pattern.size()), options));
  // RE2 reports a bad pattern through ok() rather than by throwing. error is written only in that
  // case.
  if (!re->ok()) {
    error = re->error();
    return nullptr;
  }
  return re;
}

std::string_view regexpPattern(const Regexp& re) {
  if (re == nullptr) return {};
  // The view points into the expression, so it must not outlive re.
  return re->pattern();
}

bool regexpMatchesAnywhere(const re2::RE2& re, std::string_view text) {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re);
}

std::optional<std::string_view> regexpFindLeftmost(const re2::RE2& re, std::string_view text) {
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece match;
  if (!re.Match(input, 0, input.size(), RE2::UNANCHORED, &match, 1)) return std::nullopt;
  // Points into text. An empty match is still a match, distinct from nullopt.
  return std::string_view(match.data(), match.size());
}

std::span<char> normalizeTriggerText(std::span<char> buffer) {
  size_t w = 0;
  for (size_t r = 0; r < buffer.size(); ++r) {
    const char c = foldByte(buffer[r]);
    // Looks at the last byte written, so bytes that fold to spaces shrink to one; a single leading
    // space stays. w cannot pass r, which makes the in-place write possible.
    if (c == ' ' && w > 0 && buffer[w - 1] == ' ') continue;
    buffer[w++] = c;
  }
  return buffer.first(w);
}

void EngineSettings::SetDigestFlagTriggers(uint32_t flags, const TextList& triggers) {
  // Clearing first means that a call with no flags or no triggers switches off what an earlier
  // call set.
  TriggerTexts.clear();
  TriggerFlags = 0;
  if (flags == 0 || triggers.empty()) return;
  std::string text;
  for (const std::string_view trigger : triggers) {
    text.assign(trigger);
    text.resize(normalizeTriggerText(std::span<char>(text)).size());
    if (!text.empty()) TriggerTexts.push_back(text);
  }
  TriggerTexts.shrink_to_fit();
  // Flags are stored only with at least one text, so non-zero TriggerFlags go with a non-empty
  // list.
  if (!TriggerTexts.empty()) TriggerFlags = flags;
}

std::optional<std::string> EngineSettings::SetColumnStripRegexp(std::string_view pattern,
                                                                const std::vector<std::string_view>& verbs) {
  static constexpr std::string_view kAllVerbs[] = {"insert", "select", "update"};
  EngineSettings& s = *this;
  const std::span<const std::string_view> chosen =
      verbs.empty() ? std::span<const std::string_view>(kAllVerbs) : std::span<const std::string_view>(verbs);
  // Verbs take effect one by one: with "insert" and then an unknown verb, the insert expression
  // has already changed when the error returns.
  for (const std::string_view verb : chosen) {
    Regexp* target = nullptr;
    if (verb == "insert") {
      target = &s.InsertColumnsRegexp;
    } else if (verb == "select") {
      target = &s.SelectColumnsRegexp;
    } else if (verb == "update") {
      target = &s.UpdateColumnsRegexp;
    } else {
      return "unsupported verb: " + std::string(verb);
    }
    // Dropped before compiling, so an empty pattern simply clears the verb.
    target->reset();
    if (pattern.empty()) continue;
    std::string error;
    *target = compileRegexp(pattern, error);
    if (*target == nullptr) return error;
  }
  return std::nullopt;
}

namespace {

// Compiles into target, keeping its previous value on failure.
std::optional<std::string> replaceRegexp(Regexp& target,
                                         std::string_view pattern) {
  std::string error;
  auto re = compileRegexp(pattern, error);
  if (re == nullptr) return error;
  target = std::move(re);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> EngineSettings::SetTablesStripRegexp(std::string_view pattern) {
  // An empty pattern is compiled like any other here and does not clear the setting.
  return replaceRegexp(TablesRegexp, pattern);
}

std::optional<std::string> EngineSettings::SetWhereClauseStripRegexp(std::string_view pattern) {
  return replaceRegexp(WhereClauseRegexp, pattern);
}

std::optional<std::string> EngineSettings::SetPreserveLiteralRegexp(std::string_view pattern) {
  EngineSettings& s = *this;
  s.PreserveLiteralRegexp.reset();
  // "*" alone is not a valid expression, so it is free to mean every literal; any other pattern
  // turns this flag off again.
  s.PreserveAllLiterals = pattern == "*";
  if (pattern.empty() || s.PreserveAllLiterals) return std::nullopt;
  std::string error;
  s.PreserveLiteralRegexp = compileRegexp(pattern, error);
  if (s.PreserveLiteralRegexp == nullptr) return error;
  return std::nullopt;
}


}  // namespace ov::digest
