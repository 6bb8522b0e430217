/*
 * Reads variables through a replaceable lookup; EnvIsTrue builds on EnvValue, so unset and empty
 * both count as false.
 */
#include "config/ssm/aws_env.h"

#include <cstdlib>

#include "config/ssm/text_util.h"

namespace ov::config::ssm {

EnvLookup ProcessEnv() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    // Copied, because a later change to the environment may overwrite getenv's buffer.
    return std::string(v);
  };
}

std::optional<std::string> EnvValue(const EnvLookup& env, const std::string& name) {
  auto v = env(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

bool EnvIsTrue(const EnvLookup& env, const std::string& name) {
  auto v = EnvValue(env, name);
  return v && ToLower(Trim(*v)) == "true";
}

}  // namespace ov::config::ssm
