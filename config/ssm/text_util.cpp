/*
 * Small text helpers for parsing settings and answers and for quoting outside text in messages;
 * they work on bytes, without a locale.
 */
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n";
  const auto first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlank);
  return s.substr(first, last - first + 1);
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  // substr stops at the end of `s`, so a text shorter than the prefix compares unequal.
  return s.substr(0, prefix.size()) == prefix;
}

std::string ForMessage(std::string_view s, std::size_t max) {
  std::string out;
  const bool cut = s.size() > max;
  if (cut) s = s.substr(0, max);
  out.reserve(s.size() + 3);
  for (unsigned char c : s) {
    // Bytes from 0x80 up are kept, so UTF-8 text stays readable.
    out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
  }
  if (cut) out += "...";
  return out;
}

}  // namespace ov::config::ssm
