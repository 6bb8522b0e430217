/*
 * Finds a digest's verb behind leading whitespace, parentheses and version comments, and renders a
 * table list as sorted text. Sorting and rendering read an entry through tableNameText, so the
 * order follows the bytes printed. Entries hold only positions, so they need the digest they were
 * recorded against.
 */
#include "digest/verbs.h"

#include <algorithm>

#include "digest/scanners.h"

namespace ov::digest {
namespace detail {

std::string_view verbPastLead(std::string_view text) {
  size_t p = 0;
  while (p < text.size()) {
    if (text[p] == '/' && text.size() - p >= 3 && text[p + 1] == '*' && text[p + 2] == '!') {
      const size_t close = text.find("*/", p + 3);
      if (close == std::string_view::npos) return {};
      p = close + 2;
      continue;
    }
    if (isWhitespace(text[p])) {
      p += skipWhitespace(text.substr(p));
      continue;
    }
    if (text[p] == '(') {
      ++p;
      continue;
    }
    const size_t e = isLower(text[p]) ? verbRunEnd(text, p + 1) : p;
    // A byte of 127 or more right after the run voids the verb instead of ending it: "(select\xff"
    // gives nothing, "(selectX" gives "select".
    if (e < text.size() && static_cast<unsigned char>(text[e]) >= 127) return {};
    return text.substr(p, e - p);
  }
  return {};
}

}  // namespace detail

std::string_view tableNameText(std::string_view digest, const TableName& name) {
  if (name.isSubquery) return SubqueryTableEntry;
  if (name.pos < 0 || name.len <= 0 || static_cast<uint64_t>(name.pos) >= digest.size()) return {};
  return digest.substr(static_cast<size_t>(name.pos), static_cast<size_t>(name.len));
}

std::string buildTablesText(std::string_view digest, std::vector<TableName>& tables,
                            size_t sizeHint) {
  std::sort(tables.begin(), tables.end(), tablesByName{digest});
  std::string text;
  if (sizeHint > 0) text.reserve(sizeHint + 2 * tables.size() + 10);
  text.append(" <tables: ");
  bool subquery = false;
  for (const TableName& entry : tables) {
    const std::string_view name = tableNameText(digest, entry);
    // '.' sorts ahead of letters, so subqueries are held back here and merged into one trailing
    // "...".
    if (name == SubqueryTableEntry) {
      subquery = true;
      continue;
    }
    text.append(name);
    text.append(", ");
  }
  if (subquery) {
    text.append(SubqueryTableEntry);
    text.append("> ");
  } else {
    // Turns the last ", " into "> "; with no entries it is the ':' of the opening that goes,
    // giving " <tables> ".
    text[text.size() - 2] = '>';
  }
  return text;
}

}  // namespace ov::digest
