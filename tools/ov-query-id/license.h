#pragma once

#include <string_view>

namespace ov::tool {

// The usage terms of this program and the notices of the libraries it
// includes, printed by the option license.
std::string_view licenseText();

}  // namespace ov::tool
