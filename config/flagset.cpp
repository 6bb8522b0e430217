/*
 * Keeps the options in one map and the names that were set in a separate set. The command line and
 * SetByName both hand the text to the option's Value and mark the name only once it is accepted.
 * ParseArgs calls parseOne repeatedly with a shared index until the options end or one fails;
 * options applied before a failure stay applied.
 */
#include "config/flagset.h"

#include "config/quote.h"

namespace ov::config {

void FlagSet::Register(std::unique_ptr<Value> value, std::string name, std::string usage) {
  if (!name.empty() && name[0] == '-') fatalError("flag " + quote(name) + " begins with -");
  if (name.find('=') != std::string::npos) fatalError("flag " + quote(name) + " contains =");
  if (formal_.count(name) > 0) fatalError(name_ + " flag redefined: " + name);
  Flag flag;
  flag.Name = name;
  flag.Usage = std::move(usage);
  // Read before value is moved away; it records what the value held before any source set it.
  flag.DefValue = value->String();
  flag.Value = std::move(value);
  formal_.emplace(std::move(name), std::move(flag));
}

const Flag* FlagSet::Lookup(std::string_view name) const {
  auto it = formal_.find(name);
  return it == formal_.end() ? nullptr : &it->second;
}

Status FlagSet::SetByName(std::string_view name, std::string_view text) {
  auto it = formal_.find(name);
  if (it == formal_.end()) return fail("no such flag -" + std::string(name));
  if (Status err = it->second.Value->Set(text)) return err;
  actual_.insert(it->first);
  return std::nullopt;
}

void FlagSet::VisitSet(const std::function<void(const Flag&)>& fn) const {
  // Marks are copied from keys of formal_, so the lookup is used without a test; a restored state
  // must therefore come from a set with the same options.
  for (const std::string& name : actual_) fn(formal_.find(name)->second);
}

void FlagSet::VisitAll(const std::function<void(const Flag&)>& fn) const {
  for (const auto& [name, flag] : formal_) fn(flag);
}

FlagSet::State FlagSet::SaveState() const {
  State s = state_;
  // The live marks are in actual_, not in state_, so a snapshot has to add them.
  s.actual = actual_;
  return s;
}

void FlagSet::RestoreState(State state) {
  actual_ = std::move(state.actual);
  state_ = std::move(state);
}

Status FlagSet::ParseArgs(const std::vector<std::string>& args) {
  state_.parsed = true;
  size_t i = 0;
  bool done = false;
  Status err;
  while (i < args.size() && !done && !err) err = parseOne(args, i, done);
  // Filled on failure too: after a syntax error the rest still begins with the faulty argument,
  // after later errors it begins behind it.
  state_.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return err;
}

Status FlagSet::parseOne(const std::vector<std::string>& args, size_t& i, bool& done) {
  const std::string& arg = args[i];
  // An empty argument or a lone - is an ordinary word and stays in the rest.
  if (arg.size() < 2 || arg[0] != '-') {
    done = true;
    return std::nullopt;
  }
  size_t dashes = 1;
  if (arg[1] == '-') {
    dashes = 2;
    if (arg.size() == 2) {  // "--" ends the options and is consumed
      ++i;
      done = true;
      return std::nullopt;
    }
  }
  std::string name = arg.substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg);
  ++i;
  bool hasValue = false;
  std::string value;
  // The first = splits, so -mode=a=b gives mode the text a=b.
  const size_t eq = name.find('=', 1);
  if (eq != std::string::npos) {
    value = name.substr(eq + 1);
    hasValue = true;
    name.resize(eq);
  }
  auto it = formal_.find(name);
  if (it == formal_.end()) return fail("flag provided but not defined: -" + name);
  Value& v = *it->second.Value;
  // A boolean never takes the following argument: in --decimal false the option becomes true, and
  // the word false ends the options.
  if (v.IsBoolFlag()) {
    if (hasValue) {
      if (Status err = v.Set(value))
        return fail("invalid boolean value " + quote(value) + " for -" + name + ": " + err->Message());
    } else if (Status err = v.Set("true")) {
      return fail("invalid boolean flag " + name + ": " + err->Message());
    }
  } else {
    // The next argument is taken whatever it looks like, even with a leading dash.
    if (!hasValue && i < args.size()) {
      value = args[i++];
      hasValue = true;
    }
    if (!hasValue) return fail("flag needs an argument: -" + name);
    if (Status err = v.Set(value)) {
      std::string message = "invalid value " + quote(value) + " for flag -" + name + ": " + err->Message();
      // A word from a fixed set is easily mistyped (a capital letter is
      // enough): name the words that would do.
      const std::vector<std::string> choices = v.Choices();
      for (size_t c = 0; c < choices.size(); ++c) message += (c == 0 ? "; choices: " : ", ") + choices[c];
      return fail(message);
    }
  }
  actual_.insert(it->first);
  return std::nullopt;
}

}  // namespace ov::config
