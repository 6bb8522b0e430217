#include "digest/redis/redis.h"

#include <cstdint>
#include <span>

#include "digest/redis/command_table.h"
#include "digest/redis/unicode_space.h"
#include "digest/redis/words.h"

namespace ov::redis {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Appends the shortened form of one (non-empty) argument: its leading run of
// letters, then the character after the run unless that is a digit, then "?"
// when anything is left. Any byte that is not an ASCII letter starts a
// non-letter character, so only the first byte of a multi-byte character is
// kept.
void appendArgumentDigest(std::string& out, std::string_view arg) {
  size_t run = 0;
  while (run < arg.size() && isAsciiLetter(arg[run])) ++run;
  size_t end = arg.size();
  if (run < arg.size()) end = isAsciiDigit(arg[run]) ? run : run + 1;
  if (end > 0) appendLower(out, trimUnicodeSpace(arg.substr(0, end)));
  if (end < arg.size()) out.push_back('?');
}

// Whether word, with A to Z taken as a to z, equals the lower-case text.
bool equalsIgnoringCase(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// How many of the words after this one the option word carries as values;
// 0 when word is none of the options.
size_t optionValueWords(const ValueOptions& options, std::string_view word) {
  for (const OptionWord& option : options.words) {
    if (equalsIgnoringCase(word, option.word)) return option.count;
  }
  return 0;
}

// Writes the kept and replaced arguments after the head (steps of the digest
// with a non-empty list of kept positions). The values of the command's
// value options are written as "?" where they would be kept.
void appendArguments(std::string& out, WordCursor args, std::span<const int> keep,
                     const ValueOptions* options) {
  const bool keepAll = keep.front() == -1;
  size_t kept = 0;
  bool lastWasQuestion = false;
  size_t values = 0;  // words still to come that an option carries
  std::string_view arg;
  for (size_t i = 0; args.next(arg); ++i) {
    const bool hidden = values > 0;
    if (hidden) {
      --values;
    } else if (options != nullptr && i >= options->from) {
      values = optionValueWords(*options, arg);
    }
    bool keepThis = keepAll;
    if (!keepAll) {
      if (kept == keep.size() && lastWasQuestion) break;
      keepThis = kept < keep.size() && static_cast<int64_t>(i) == keep[kept];
    }
    if (keepThis) ++kept;
    if (keepThis && !hidden) {
      out.push_back(' ');
      appendArgumentDigest(out, arg);
      lastWasQuestion = false;
    } else {
      out.append(" ?");
      lastWasQuestion = true;
    }
  }
}

// A run of " ?" at the end shrinks to one.
void trimTrailingQuestions(std::string& out) {
  while (out.size() >= 4 && std::string_view(out).ends_with(" ? ?")) out.resize(out.size() - 2);
}

}  // namespace

void Digest(std::string_view text, std::string& command, std::string& digest) {
  Digest(text, command, digest, commandTable());
}

void Digest(std::string_view text, std::string& command, std::string& digest, const redisCmdMapType& table) {
  command.clear();
  digest.clear();

  WordCursor words(text);
  std::string_view word;
  if (!words.next(word)) return;
  appendLower(command, word);
  const redisCmdType* cmd = findCommand(table, command);
  if (cmd == nullptr) {
    command.clear();
    return;
  }

  digest.append(command);
  if (cmd->subCmd != nullptr) {
    WordCursor afterSub = words;
    std::string_view sub;
    if (!afterSub.next(sub)) return;
    digest.push_back(' ');
    appendLower(digest, sub);
    if (hasSubCommand(*cmd, std::string_view(digest).substr(command.size() + 1))) {
      words = afterSub;
      // A subcommand with bounds of its own is found under the head.
      if (cmd->subcommandRows) {
        if (const redisCmdType* own = findCommand(table, digest)) cmd = own;
      }
    } else if (hasSubCommand(*cmd, "")) {
      digest.resize(command.size());
    } else {
      digest.resize(command.size());
      digest.append(" unknown");
      return;
    }
  }

  const size_t n = words.countRemaining();
  const bool tooMany = cmd->maxArgs != kNoArgLimit && n > cmd->maxArgs;
  if (n < cmd->minArgs || tooMany) {
    digest.append(" invalidargcount");
    return;
  }
  if (cmd->digest.empty()) {
    if (n > 0) digest.append(" ?");
    return;
  }
  appendArguments(digest, words, cmd->digest, cmd->valueOptions);
  trimTrailingQuestions(digest);
}

}  // namespace ov::redis
