#pragma once

// The entry point of the SQL digest engine.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "digest/settings.h"
#include "digest/tag.h"

namespace ov::digest {

// Storage the engine reuses from one digest to the next. Its definition is
// private to the engine; callers hold one through an OwnedWorkspace.
struct Workspace;

// Owns a Workspace. A caller that digests many queries keeps one and passes
// it to every digest, so that the steady state allocates nothing.
class OwnedWorkspace {
 public:
  OwnedWorkspace();
  ~OwnedWorkspace();
  OwnedWorkspace(OwnedWorkspace&&) noexcept;
  OwnedWorkspace& operator=(OwnedWorkspace&&) noexcept;

  Workspace& get() { return *ws_; }
  operator Workspace&() { return *ws_; }

 private:
  std::unique_ptr<Workspace> ws_;
};

struct DigestResult {
  // The digest: a view of the start of the caller's query buffer.
  std::string_view digest;
  // The statement's first keyword; empty when none.
  std::string verb;
  // Tags found in block comments, in text order.
  Tags tags;
  // The query was cut for length, a further statement was dropped, or a
  // subquery was cut.
  bool truncated = false;
  // Collected comment bodies (FlagCollectComments), closed with "*/".
  std::string comments;
};

// Digests query in place into result: bytes above 126 become spaces first,
// then the digest core writes the digest over the start of the buffer.
// delimiters is the delimiters text for comment tags; an empty text, or one
// shorter than two bytes (which cannot name a split), means the default "= ".
// settings are the lists, limits and expressions the digest runs under.
// A caller digesting many queries keeps one Workspace (one per thread,
// whatever settings each digest runs under) and one result for all of
// them, so that the steady state allocates nothing.
void Digest(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws,
            const EngineSettings& settings, DigestResult& result);

// The same with storage of its own, for a caller that digests now and then.
DigestResult Digest(std::span<char> query, uint32_t flags, std::string_view delimiters = {},
                    const EngineSettings& settings = EngineDefaults());

// A dialect's entry point, CustomDigest: Digest with the dialect's bit
// added to flags, in the same two forms.
template <uint32_t DialectFlag>
struct DialectDigest {
  void operator()(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws,
                  const EngineSettings& settings, DigestResult& result) const {
    Digest(query, flags | DialectFlag, delimiters, ws, settings, result);
  }
  DigestResult operator()(std::span<char> query, uint32_t flags, std::string_view delimiters = {},
                          const EngineSettings& settings = EngineDefaults()) const {
    return Digest(query, flags | DialectFlag, delimiters, settings);
  }
};

}  // namespace ov::digest
