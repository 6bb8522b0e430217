#pragma once

// The statement verb of a digest and the text that replaces a collapsed
// table list.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ov::digest {

// Table names of one statement: views of digested names in the digest
// buffer, or the entry SubqueryTableEntry for a subquery in table position.
using TableNames = std::vector<std::string_view>;

inline constexpr std::string_view SubqueryTableEntry = "...";

// Sort order of table names: plain byte-wise comparison.
inline bool tablesByName(std::string_view a, std::string_view b) { return a < b; }

// The first keyword of a digest: lower-case letters, '_' after the first.
// Skips leading whitespace, '(' and complete "/*!...*/" version comments.
// The result refers into text; empty when none is found.
std::string_view GetVerb(std::string_view text);

// Sorts tables by tablesByName and renders them as " <tables: a, b> "
// (subquery entries as a trailing "..."); an empty list gives " <tables> ".
// sizeHint > 0 only pre-sizes the result.
std::string buildTablesText(TableNames& tables, size_t sizeHint);

}  // namespace ov::digest
