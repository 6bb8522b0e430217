#pragma once

#include <string>

#include "config/ssm/aws_env.h"
#include "config/ssm/shared_config.h"

namespace ov::config::ssm {

// The region from AWS_REGION, then AWS_DEFAULT_REGION, then the profile's
// "region" in the shared config file. There is no default region: finding
// none, or a value that is not a region name (letters, digits and '-'), is
// an error.
bool ResolveRegion(const EnvLookup& env, const SharedConfig& shared,
                   std::string& region, std::string& err);

}  // namespace ov::config::ssm
