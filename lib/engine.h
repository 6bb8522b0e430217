#pragma once

// The digest engine as an object: built from the tool's option names and
// values (with the tool's validation and messages), it digests one query at
// a time into the query ID, verb, digest and tags. The tool's start-up and
// the public C library both build their engines here.
//
// The SQL digest settings that live process-wide (max-digest-length, the
// prefix and stop-word lists, the regular expressions, the triggers) are
// shared by every engine of the process: an engine whose values for them
// differ from those of an engine still alive is refused. The mode and the
// digest flag word belong to each engine.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/ov-query-id/digestors.h"
#include "tools/ov-query-id/options.h"
#include "tools/ov-query-id/query_id.h"

namespace ov::engine {

// The options of an engine by name, in the order given.
using OptionList = std::vector<std::pair<std::string, std::string>>;

// The values of the process-wide digest settings that a set of options asks
// for, as the tool hands them to the digest engine.
struct ProcessSettings {
  int64_t maxDigestLength = 0;
  std::vector<std::string> collapsePrefixes;
  std::vector<std::string> stopWords;
  // The regular-expression options by name, in the order the tool applies
  // them; empty texts are left out.
  std::vector<std::pair<std::string, std::string>> regexps;
  uint32_t triggerFlags = 0;  // 0 when there are no triggers
  std::vector<std::string> triggers;

  static ProcessSettings fromOptions(const tool::ToolOptions& opts);
  bool operator==(const ProcessSettings&) const = default;
  // The option names whose values differ from other's, comma-separated.
  std::string differences(const ProcessSettings& other) const;
};

class Engine {
 public:
  // From options already parsed (the tool's start-up). On failure returns
  // null and sets error to the tool's message.
  static std::unique_ptr<Engine> create(const tool::ToolOptions& opts, std::string& error);
  // From option names (without leading dashes) and their texts, validated
  // as on the tool's command line.
  static std::unique_ptr<Engine> create(const OptionList& options, std::string& error);

  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const std::string& mode() const { return mode_; }
  uint32_t digestFlags() const { return flags_; }

  // Digests query in place (its bytes are overwritten). On success the
  // result and id hold the digest, verb, tags and query ID until the next
  // call; on a fault error receives the tool's per-record message.
  bool digest(std::span<char> query, std::string& error);
  // Copies text into the engine's own buffer first.
  bool digestCopy(std::string_view text, std::string& error);

  const tool::DigestOutput& result() const { return out_; }
  uint64_t id() const { return id_; }

 private:
  Engine(std::string mode, tool::digestor fn, uint32_t flags);

  std::string mode_;
  tool::digestor fn_;
  uint32_t flags_;
  tool::QueryIdHasher hasher_;
  tool::DigestOutput out_;
  uint64_t id_ = 0;
  std::string buffer_;
};

// The option names an engine takes: mode and the digest options.
std::vector<std::string> engineOptionNames();

}  // namespace ov::engine
