#pragma once

#include <optional>
#include <string>

#include "config/ssm/aws_env.h"
#include "config/ssm/ini_file.h"

namespace ov::config::ssm {

// The selected profile as found in the shared credentials and config files.
struct SharedConfig {
  std::string Profile = "default";
  bool ProfileFromEnv = false;  // AWS_PROFILE named it
  std::string CredentialsPath;  // empty when no path could be formed
  std::string ConfigPath;
  std::optional<IniSection> CredentialsSection;  // the profile's section, if any
  std::optional<IniSection> ConfigSection;
  IniFile CredentialsFile;  // both files whole, for source profiles and
  IniFile ConfigFile;       // services sections
};

// Where the two files live: AWS_SHARED_CREDENTIALS_FILE and AWS_CONFIG_FILE,
// else ~/.aws/credentials and ~/.aws/config. A leading "~/" is expanded
// with HOME.
std::string SharedCredentialsPath(const EnvLookup& env);
std::string SharedConfigPath(const EnvLookup& env);

// The section of `profile` in a parsed config file: "[profile NAME]", or for
// the default profile "[default]" overlaid with "[profile default]".
std::optional<IniSection> ConfigFileProfile(const IniFile& file,
                                            const std::string& profile);

// Profile `name` as the role and process settings see it: its config file
// section overlaid by its credentials file section. std::nullopt when
// neither file holds it.
std::optional<IniSection> MergedProfile(const SharedConfig& shared,
                                        const std::string& name);

// A setting of the selected profile (merged as above); std::nullopt when it
// is absent or empty.
std::optional<std::string> ProfileSetting(const SharedConfig& shared,
                                          const std::string& key);

// The "[services NAME]" section of the config file, if any.
std::optional<IniSection> ServicesSection(const SharedConfig& shared,
                                          const std::string& name);

// Reads both files (a missing file counts as empty) and picks the profile
// named by AWS_PROFILE, else "default". Fails when a file exists but cannot
// be read, or when AWS_PROFILE names a profile that neither file holds.
bool LoadSharedConfig(const EnvLookup& env, SharedConfig& out, std::string& err);

}  // namespace ov::config::ssm
