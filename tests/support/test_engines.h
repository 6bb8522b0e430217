#pragma once

// Engines for tests of the record loops: a mode at the engine defaults, or
// with a flag word, built the way the front-ends build them.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/engine.h"

namespace ov::testing_engines {

inline std::shared_ptr<const engine::Engine> engineFor(const std::string& mode, uint32_t flags = 0) {
  engine::EngineConfig config;
  config.mode = mode;
  config.flags = flags;
  std::string error;
  std::shared_ptr<const engine::Engine> made = engine::Engine::create(std::move(config), error);
  EXPECT_NE(made, nullptr) << error;
  return made;
}

}  // namespace ov::testing_engines
