#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ov::config::ssm {

// Looks up one environment variable; std::nullopt when it is not set.
// Injected so that tests can describe an environment without touching the
// process's own.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// The process environment.
EnvLookup ProcessEnv();

// The variable's value, or std::nullopt when it is unset or empty (the AWS
// tools treat an empty variable as unset).
std::optional<std::string> EnvValue(const EnvLookup& env, const std::string& name);

// True when the variable holds "true" in any letter case.
bool EnvIsTrue(const EnvLookup& env, const std::string& name);

}  // namespace ov::config::ssm
