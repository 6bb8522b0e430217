#pragma once

// The mssql dialect's entry point of the SQL digest engine.

#include "digest/digest.h"
#include "digest/flags.h"

namespace ov::digest::mssql {

// Digest with the mssql dialect bit added to flags, in Digest's two forms:
// CustomDigest(query, flags, delimiters, ws, settings, result) and
// result = CustomDigest(query, flags[, delimiters[, settings]]).
inline constexpr DialectDigest<FlagDialectMSSQL> CustomDigest{};

}  // namespace ov::digest::mssql
