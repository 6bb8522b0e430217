#pragma once

// The digest engine as an object. An Engine is built once from options
// (the mode and the digest options, checked and reported as on the tool's
// command line) and is immutable afterwards: any number of threads may
// digest with one engine at the same time, and engines with different
// settings live side by side. Each thread digests through a Digester of its
// own, which holds the storage reused from query to query and the last
// result.
//
// The tool's record loops, the C library and the Python module all digest
// through here.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "digest/redis/command_table.h"
#include "digest/settings.h"
#include "engine/digestors.h"
#include "engine/options.h"

namespace ov::engine {

// The options of an engine by name (without leading dashes), in the order
// given.
using OptionList = std::vector<std::pair<std::string, std::string>>;

// Everything a digest depends on: the mode, the Redis command table, the
// digest flag word and the SQL engine's settings.
struct EngineConfig {
  std::string mode = "mssql";
  ov::redis::CommandSet redisCommands = ov::redis::CommandSet::Classic;
  uint32_t flags = 0;
  ov::digest::EngineSettings settings;
};

// The configuration that parsed options ask for. On failure (a regular
// expression that does not compile) returns false and sets error to the
// tool's message.
bool configFromOptions(const EngineOptions& opts, EngineConfig& config, std::string& error);

// True for the options of the tool's own input and output (record-sep,
// show-digest, threads, ...), which an engine refuses by name.
bool isFrontEndOption(std::string_view name);

class Engine {
 public:
  // From a configuration; fails only for a mode without a digestor.
  static std::unique_ptr<Engine> create(EngineConfig config, std::string& error);
  // From options already parsed (the tool's start-up).
  static std::unique_ptr<Engine> create(const EngineOptions& opts, std::string& error);
  // From option names and their texts, validated as on the tool's command
  // line. On failure each returns null and sets error to the tool's message.
  static std::unique_ptr<Engine> create(const OptionList& options, std::string& error);

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const std::string& mode() const { return config_.mode; }
  ov::redis::CommandSet redisCommands() const { return config_.redisCommands; }
  uint32_t digestFlags() const { return config_.flags; }
  const ov::digest::EngineSettings& settings() const { return config_.settings; }
  digestor digestFunction() const { return digestor_; }

 private:
  Engine(EngineConfig config, digestor fn) : config_(std::move(config)), digestor_(fn) {}

  const EngineConfig config_;
  const digestor digestor_;
};

// One thread's way of digesting with an engine: the reused storage and the
// result of the last query. Not to be shared between threads; the engine
// must outlive it.
class Digester {
 public:
  explicit Digester(const Engine& engine) : engine_(&engine) {}

  // Digests query in place (its bytes are overwritten). On success the
  // result and id hold the digest, verb, tags and query ID until the next
  // call; on a fault, error receives the tool's per-record message
  // ("panic detected: ...") and the result is empty.
  bool digest(std::span<char> query, std::string& error);
  // Copies text into the digester's own buffer first.
  bool digestCopy(std::string_view text, std::string& error);

  const DigestOutput& result() const { return out_; }
  uint64_t id() const { return id_; }
  const Engine& engine() const { return *engine_; }

  // The batch path: digests are queued instead of hashed one by one, and
  // hashQueue() hashes all queued digests together, several at a time
  // (see queryIdsOf), which costs a fraction of hashing them one by one.
  //
  // queue() digests query in place as digest() does, without setting id():
  // result() holds the digest, verb and tags until the next call, and the
  // digest is queued. A digest that lies in query is queued as a view, so
  // query's bytes must stay as they are until hashQueue(); one built
  // elsewhere (Redis) is copied. A query that fails queues nothing.
  bool queue(std::span<char> query, std::string& error);
  // Copies text first, as digestCopy() does; the digest is queued as a copy.
  bool queueCopy(std::string_view text, std::string& error);
  size_t queued() const { return queue_.size(); }
  // The IDs of the queued digests in the order queued, valid until the next
  // hashQueue(); the queue is empty afterwards.
  std::span<const uint64_t> hashQueue();
  // Empties the queue without hashing it (after a failure left it half
  // filled).
  void clearQueue() {
    queue_.clear();
    copied_.clear();
    copies_.clear();
  }

  // Writes the ID of each of count texts, text(i) giving the i-th, to
  // ids[i], through the batch path a piece at a time. A text that fails has
  // the ID 0 and is passed with its message to failed(i, error), which says
  // whether to go on (the IDs of the texts after it are then unset).
  template <class TextAt, class Failed>
  void queryIds(size_t count, TextAt text, uint64_t* ids, Failed failed);

 private:
  // Digests query into the result; id() is left 0.
  bool digestOnly(std::span<char> query, std::string& error);
  bool queueDigest(bool mayView);
  void placeIds(const size_t* positions, uint64_t* ids);

  // A digest copied into copies_: its place in the queue and in copies_,
  // whose bytes may still move until the queue is hashed.
  struct Copied {
    size_t index;
    size_t offset;
  };

  const Engine* engine_;
  DigestOutput out_;
  uint64_t id_ = 0;
  std::string buffer_;
  std::vector<std::string_view> queue_;  // a copied digest's view is set when hashed
  std::vector<Copied> copied_;
  std::string copies_;
  std::vector<uint64_t> ids_;
};

template <class TextAt, class Failed>
void Digester::queryIds(size_t count, TextAt text, uint64_t* ids, Failed failed) {
  // The texts whose digests are queued, by index; a piece as large as the
  // lanes hash at once.
  constexpr size_t kPiece = 256;
  size_t positions[kPiece];
  std::string error;
  clearQueue();
  for (size_t i = 0; i < count; ++i) {
    if (queueCopy(text(i), error)) {
      positions[queued() - 1] = i;
      if (queued() == kPiece) placeIds(positions, ids);
      continue;
    }
    ids[i] = 0;
    if (!failed(i, std::string_view(error))) break;
  }
  placeIds(positions, ids);
}

}  // namespace ov::engine
