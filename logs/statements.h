#pragma once

// Cuts the text of a MySQL slow-log entry into its statements: at each
// semicolon outside quotes, comments and compound-statement bodies
// (BEGIN ... END of a stored program, whose semicolons end the statements
// inside it).

#include <functional>
#include <string_view>

namespace ov::logs {

// Calls each with every statement of text in order, blanks around it
// removed; empty statements are left out.
void forEachMysqlStatement(std::string_view text, const std::function<void(std::string_view)>& each);

}  // namespace ov::logs
