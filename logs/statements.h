#pragma once

// Cuts the text of a MySQL slow-log entry into its statements: at each
// semicolon outside quotes, comments and compound-statement bodies
// (BEGIN ... END of a stored program, whose semicolons end the statements
// inside it).

#include <cstddef>
#include <string_view>
#include <vector>

namespace ov::logs {

// Where a statement stands in the text.
struct StatementSpan {
  size_t offset;
  size_t length;
};

// Appends to out every statement of text in order, blanks around it
// removed; empty statements are left out.
void findMysqlStatements(std::string_view text, std::vector<StatementSpan>& out);

}  // namespace ov::logs
