#pragma once

#include <string>
#include <string_view>

namespace ov::config::ssm {

// SHA-256 of `data` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view data);

// HMAC-SHA-256 of `data` under `key`, as 32 raw bytes.
std::string HmacSha256(std::string_view key, std::string_view data);

// Lower-case hexadecimal form of raw bytes.
std::string HexEncode(std::string_view bytes);

}  // namespace ov::config::ssm
