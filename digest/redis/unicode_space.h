#pragma once

#include <string_view>

namespace ov::redis {

// Removes white space, as Unicode defines it (tab to carriage return, space,
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000), from both ends of a UTF-8 text. Bytes that do not form a valid
// UTF-8 sequence are never white space.
std::string_view trimUnicodeSpace(std::string_view text);

}  // namespace ov::redis
