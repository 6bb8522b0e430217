#pragma once

// The duration value kind: texts such as 1h30m, 300ms, -1.5h, 2us or 0.

#include <chrono>
#include <string>
#include <string_view>

#include "config/numbers.h"

namespace ov::config {

using Duration = std::chrono::nanoseconds;

// An optional sign, then one or more decimal numbers (fractions allowed),
// each followed by a unit: ns, us, µs (micro sign or Greek mu), ms, s, m, h.
// A bare 0 is allowed. Any failure, overflow included, is a syntax error
// and gives 0.
Parsed<Duration> parseDuration(std::string_view s);

// Hours, minutes and seconds form (1h30m0s, 2m0.5s); below one second the
// largest fitting unit of ns, µs, ms with a fraction (300ms, 1.5µs); 0s.
std::string formatDuration(Duration d);

}  // namespace ov::config
