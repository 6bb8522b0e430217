#pragma once

// The option set: registered options by name, the marks of which options a
// source has set, ordered visits, and the command-line argument parser.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/value.h"

namespace ov::config {

struct Flag {
  std::string Name;
  std::string Usage;
  std::unique_ptr<::ov::config::Value> Value;
  std::string DefValue;  // Value->String() at registration
};

class FlagSet {
 public:
  explicit FlagSet(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }

  // Registers value under name. A name registered twice, beginning with
  // "-" or containing "=" is a mistake of the program and stops it.
  void Register(std::unique_ptr<Value> value, std::string name, std::string usage);

  // Sets an option by name and marks it as set. Unknown names fail with
  // "no such flag -NAME"; a rejected value gives the value's own error.
  Status SetByName(std::string_view name, std::string_view text);

  const Flag* Lookup(std::string_view name) const;
  bool WasSet(std::string_view name) const { return actual_.count(name) > 0; }

  // Visits in ascending byte order of the names.
  void VisitSet(const std::function<void(const Flag&)>& fn) const;
  void VisitAll(const std::function<void(const Flag&)>& fn) const;

  // Parses options from args until the first non-option argument or "--".
  Status ParseArgs(const std::vector<std::string>& args);
  // The arguments after the options of the last ParseArgs.
  const std::vector<std::string>& Rest() const { return state_.rest; }

  // The parse bookkeeping and set marks, which a dry pass saves and
  // restores (the variables bound to options are not part of it).
  struct State {
    std::set<std::string, std::less<>> actual;
    bool parsed = false;
    std::vector<std::string> rest;
  };
  State SaveState() const;
  void RestoreState(State state);

 private:
  // Parses the option at args[i]; advances i. Sets done at the end of the
  // options.
  Status parseOne(const std::vector<std::string>& args, size_t& i, bool& done);

  std::string name_;
  std::map<std::string, Flag, std::less<>> formal_;
  std::set<std::string, std::less<>> actual_;
  State state_;
};

}  // namespace ov::config
