#pragma once

// The pgsql dialect's entry point of the SQL digest engine.

#include "digest/digest.h"
#include "digest/flags.h"

namespace ov::digest::pgsql {

// Digest with the pgsql dialect bit added to flags, in Digest's two forms:
// CustomDigest(query, flags, delimiters, ws, settings, result) and
// result = CustomDigest(query, flags[, delimiters[, settings]]).
inline constexpr DialectDigest<FlagDialectPgSQL> CustomDigest{};

}  // namespace ov::digest::pgsql
