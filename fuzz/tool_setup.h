#pragma once

// Runs the tool's start-up the way the program's entry does, with the
// arguments and environment given and every process-wide effect captured:
// output is collected, exit becomes an exception, and the parameter store
// is unreachable.

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "config/test_host.h"
#include "engine/engine.h"
#include "fuzz/fuzz_input.h"
#include "tools/ov-query-id/options.h"
#include "tools/ov-query-id/setup.h"

namespace ov::fuzz {

inline void runToolSetup(std::vector<std::string> args, std::vector<std::string> env) {
  auto captured = std::make_shared<config::testing::Captured>();
  captured->args = std::move(args);
  captured->env = std::move(env);
  config::Config cfg;
  config::testing::attach(cfg, captured);
  tool::initToolConfig(cfg);
  tool::ToolOptions opts;
  tool::ToolSettings settings;
  try {
    if (tool::setup(cfg, opts, settings)) return;
  } catch (const config::testing::ExitCalled& e) {
    // Only the requests that print and stop end the process here.
    OV_FUZZ_CHECK(e.status == 0);
    return;
  }
  static const char* const kModes[] = {"mssql", "mysql", "pgsql", "redis"};
  OV_FUZZ_CHECK(settings.engine != nullptr);
  OV_FUZZ_CHECK(std::find(std::begin(kModes), std::end(kModes), settings.engine->mode()) != std::end(kModes));
  const int64_t m = settings.engine->settings().MaxDigestLength;
  OV_FUZZ_CHECK(m >= 1 && m <= engine::kMaxDigestLengthCap);
}

}  // namespace ov::fuzz
