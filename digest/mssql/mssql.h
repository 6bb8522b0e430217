#pragma once

// The mssql dialect's entry point of the SQL digest engine.

#include <cstdint>
#include <span>
#include <string_view>

#include "digest/digest.h"

namespace ov::digest::mssql {

// Digest with the mssql dialect bit added to flags.
DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters = {},
                          const EngineSettings& settings = EngineDefaults());

// The same, reusing ws's storage across queries.
DigestResult CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws,
                          const EngineSettings& settings);

// The same, into result, whose storage is kept for the next query too.
void CustomDigest(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws,
                  const EngineSettings& settings, DigestResult& result);

}  // namespace ov::digest::mssql
