#pragma once

// The statement verb of a digest and the text that replaces a collapsed
// table list.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "digest/clause_tracker.h"

namespace ov::digest {

// The text a subquery entry of the table list stands for.
inline constexpr std::string_view SubqueryTableEntry = "...";

// The bytes of a table-list entry: its span of digest, or "..." for a
// subquery entry. An entry reaching outside digest gives what lies inside.
std::string_view tableNameText(std::string_view digest, const TableName& name);

// Sort order of table-list entries: plain byte-wise comparison of their
// texts within the digest they refer into.
struct tablesByName {
  std::string_view digest;
  bool operator()(const TableName& a, const TableName& b) const {
    return tableNameText(digest, a) < tableNameText(digest, b);
  }
};

// The first keyword of a digest: lower-case letters, '_' after the first.
// Skips leading whitespace, '(' and complete "/*!...*/" version comments.
// The result refers into text; empty when none is found.
std::string_view GetVerb(std::string_view text);

// Sorts tables by tablesByName and renders them as " <tables: a, b> "
// (subquery entries as a trailing "..."); an empty list gives " <tables> ".
// The entries refer into digest. sizeHint > 0 only pre-sizes the result.
std::string buildTablesText(std::string_view digest, std::vector<TableName>& tables,
                            size_t sizeHint);

}  // namespace ov::digest
