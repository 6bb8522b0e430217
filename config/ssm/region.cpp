/*
 * Takes the region from the first of three sources that gives one, then checks its form; a
 * malformed value is an error and does not send the search on to the next source.
 */
#include "config/ssm/region.h"

#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

// Accepts 1 to 64 bytes of lower-case letters, digits and inner hyphens: "eu-west-1" passes,
// "EU-west-1" and "eu-" do not.
bool validRegion(const std::string& r) {
  if (r.empty() || r.size() > 64 || r.front() == '-' || r.back() == '-') return false;
  for (char c : r) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool ResolveRegion(const EnvLookup& env, const SharedConfig& shared,
                   std::string& region, std::string& err) {
  std::string where;
  if (auto r = EnvValue(env, "AWS_REGION")) {
    region = *r;
    where = "AWS_REGION";
  } else if (auto d = EnvValue(env, "AWS_DEFAULT_REGION")) {
    region = *d;
    where = "AWS_DEFAULT_REGION";
  } else if (shared.ConfigSection && shared.ConfigSection->count("region") &&
             !shared.ConfigSection->at("region").empty()) {
    region = shared.ConfigSection->at("region");
    where = "profile \"" + ForMessage(shared.Profile, 128) + "\" in " + shared.ConfigPath;
  } else {
    err = "no AWS region configured: set AWS_REGION or AWS_DEFAULT_REGION, or "
          "\"region\" for profile \"" + ForMessage(shared.Profile, 128) + "\" in " +
          (shared.ConfigPath.empty() ? "the shared config file" : shared.ConfigPath);
    return false;
  }
  // region already holds the value being checked, so after a failure here it contains the rejected
  // text and must not be used.
  if (!validRegion(region)) {
    err = "invalid AWS region \"" + ForMessage(region, 64) + "\" from " + where;
    return false;
  }
  return true;
}

}  // namespace ov::config::ssm
