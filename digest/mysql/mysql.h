#pragma once

// The mysql dialect's entry point of the SQL digest engine.

#include "digest/digest.h"
#include "digest/flags.h"

namespace ov::digest::mysql {

// Digest with the mysql dialect bit added to flags, in Digest's two forms:
// CustomDigest(query, flags, delimiters, ws, settings, result) and
// result = CustomDigest(query, flags[, delimiters[, settings]]).
inline constexpr DialectDigest<FlagDialectMySQL> CustomDigest{};

}  // namespace ov::digest::mysql
