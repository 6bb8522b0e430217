#pragma once

// An option bundle: an option whose value names one preset of settings of
// other options. The settings of the chosen preset are applied right after
// the source that chose it, with that source's strength.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/value.h"

namespace ov::config {

// Option name to value text.
using Settings = std::map<std::string, std::string>;

class Bundle final : public Value {
 public:
  // Each preset is a list of settings "name=value", or a bare "name" that
  // stands for "name=true".
  explicit Bundle(std::map<std::string, std::vector<std::string>> presets)
      : presets_(std::move(presets)) {}

  // Selects a preset by name; an unknown name fails with
  // "unknown bundle" and keeps the selection.
  Status Set(std::string_view text) override;
  std::string String() const override { return selected_; }
  const Bundle* AsBundle() const override { return this; }
  bool isSet() const { return !selected_.empty(); }

  // The settings of the selected preset; none when nothing is selected or
  // the preset is empty. A later setting of a name replaces an earlier one.
  std::optional<Settings> get() const;

 private:
  std::map<std::string, std::vector<std::string>> presets_;
  std::string selected_;
};

}  // namespace ov::config
