/*
 * Accepts a preset name only if it is known, then expands the chosen preset's strings into a map
 * of settings on request.
 */
#include "config/bundle.h"

namespace ov::config {

Status Bundle::Set(std::string_view text) {
  if (presets_.find(std::string(text)) == presets_.end()) return fail("unknown bundle");
  selected_ = std::string(text);
  return std::nullopt;
}

std::optional<Settings> Bundle::get() const {
  if (selected_.empty()) return std::nullopt;
  auto it = presets_.find(selected_);
  if (it == presets_.end() || it->second.empty()) return std::nullopt;
  Settings out;
  for (const std::string& setting : it->second) {
    const size_t eq = setting.find('=');
    if (eq == std::string::npos) {
      out[setting] = "true";
    } else {
      // Only the first '=' splits, so "a=b=c" sets a to "b=c".
      out[setting.substr(0, eq)] = setting.substr(eq + 1);
    }
  }
  return out;
}

}  // namespace ov::config
