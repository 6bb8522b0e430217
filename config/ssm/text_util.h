#pragma once

#include <string>
#include <string_view>

namespace ov::config::ssm {

// Blanks, tabs, carriage returns and line feeds removed from both ends.
std::string_view Trim(std::string_view s);

// ASCII lower case.
std::string ToLower(std::string_view s);

bool StartsWith(std::string_view s, std::string_view prefix);

// A copy safe to show in a one-line message: control bytes become '?', and
// text beyond `max` bytes is cut and marked with "...".
std::string ForMessage(std::string_view s, std::size_t max = 512);

}  // namespace ov::config::ssm
