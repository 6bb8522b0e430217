#pragma once

// Shell completions of the tools (bash, zsh, fish), built from the option
// registry as the manual page is: option names, which options take a value,
// the words of choice options, and FILE arguments after the options.

#include <string>
#include <vector>

#include "config/config.h"

namespace ov::tool {

// What a completion needs to know of one option.
struct CompletionOption {
  std::string name;
  std::string usage;
  bool isBool = false;                // takes no separate value
  bool takesFiles = false;            // its value names files
  std::vector<std::string> choices;   // the accepted words, when fixed
};

// Whom a completion is for: the program and, when the first argument after
// its options is one word of a fixed set (the converter's FORMAT), those
// words and what they are called.
struct CompletionTarget {
  std::string program = "ov-query-id";
  std::vector<std::string> firstArgument;
  std::string firstArgumentName;
};

// Every registered option in ascending name order.
std::vector<CompletionOption> completionOptions(const config::Config& cfg);

std::string bashCompletion(const config::Config& cfg, const CompletionTarget& target = {});
std::string zshCompletion(const config::Config& cfg, const CompletionTarget& target = {});
std::string fishCompletion(const config::Config& cfg, const CompletionTarget& target = {});

}  // namespace ov::tool
