/*
 * Locates and parses the shared credentials and config files and looks up profiles in them.
 * LoadSharedConfig comes first: it fills a SharedConfig with the paths, both parsed files and the
 * selected profile's sections. MergedProfile, ProfileSetting and ServicesSection then work on that
 * object without touching the disk, and return copies. Where both files set a key, the credentials
 * file is preferred.
 */
#include "config/ssm/shared_config.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

// Only "~" alone or a leading "~/" is expanded: with HOME=/home/u, "~/x" becomes "/home/u/x",
// while "~other/x" stays as it is. Without HOME the path is returned unchanged.
std::string expandHome(const EnvLookup& env, const std::string& path) {
  if (path != "~" && !StartsWith(path, "~/")) return path;
  auto home = EnvValue(env, "HOME");
  if (!home) return path;
  return *home + path.substr(1);
}

// With neither the variable nor HOME the result is empty, which readIni treats like a missing
// file.
std::string fileFromEnv(const EnvLookup& env, const char* var, const char* name) {
  if (auto p = EnvValue(env, var)) return expandHome(env, *p);
  auto home = EnvValue(env, "HOME");
  if (!home) return {};
  return *home + "/.aws/" + name;
}

// Reads `path` whole; a missing file gives an empty file.
bool readIni(const std::string& path, const char* what, IniFile& out,
             std::string& err) {
  out.clear();
  if (path.empty()) return true;
  // Cleared because a stale ENOENT from an earlier call could make a failed open look like a
  // missing file.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    err = std::string("cannot open ") + what + " " + path + ": " +
          (errno != 0 ? std::strerror(errno) : "unknown error");
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Only the input stream is tested: copying an empty file sets the fail bit on text, yet that is
  // no read error.
  if (in.bad()) {
    err = std::string("cannot read ") + what + " " + path;
    return false;
  }
  out = ParseIni(text.str());
  return true;
}

}  // namespace

std::string SharedCredentialsPath(const EnvLookup& env) {
  return fileFromEnv(env, "AWS_SHARED_CREDENTIALS_FILE", "credentials");
}

std::string SharedConfigPath(const EnvLookup& env) {
  return fileFromEnv(env, "AWS_CONFIG_FILE", "config");
}

std::optional<IniSection> ConfigFileProfile(const IniFile& file,
                                            const std::string& profile) {
  std::optional<IniSection> out;
  auto overlay = [&](const std::string& name) {
    auto it = file.find(name);
    if (it == file.end()) return;
    // Created even when the section has no keys, so an empty section still counts as a profile
    // that exists.
    if (!out) out.emplace();
    for (const auto& [k, v] : it->second) (*out)[k] = v;
  };
  if (profile == "default") overlay("default");
  overlay("profile " + profile);
  return out;
}

std::optional<IniSection> MergedProfile(const SharedConfig& shared,
                                        const std::string& name) {
  std::optional<IniSection> out = ConfigFileProfile(shared.ConfigFile, name);
  if (auto it = shared.CredentialsFile.find(name); it != shared.CredentialsFile.end()) {
    if (!out) out.emplace();
    // Key by key, so config file settings that the credentials file does not name are kept.
    for (const auto& [k, v] : it->second) (*out)[k] = v;
  }
  return out;
}

std::optional<std::string> ProfileSetting(const SharedConfig& shared,
                                          const std::string& key) {
  for (const auto* sec : {shared.CredentialsSection ? &*shared.CredentialsSection : nullptr,
                          shared.ConfigSection ? &*shared.ConfigSection : nullptr}) {
    if (sec == nullptr) continue;
    auto it = sec->find(key);
    // An empty credentials file value is passed over in favour of the config file's; in
    // MergedProfile it would replace it.
    if (it != sec->end() && !it->second.empty()) return it->second;
  }
  return std::nullopt;
}

std::optional<IniSection> ServicesSection(const SharedConfig& shared,
                                          const std::string& name) {
  auto it = shared.ConfigFile.find("services " + name);
  if (it == shared.ConfigFile.end()) return std::nullopt;
  return it->second;
}

bool LoadSharedConfig(const EnvLookup& env, SharedConfig& out, std::string& err) {
  out = SharedConfig{};
  if (auto p = EnvValue(env, "AWS_PROFILE")) {
    out.Profile = *p;
    out.ProfileFromEnv = true;
  }
  out.CredentialsPath = SharedCredentialsPath(env);
  out.ConfigPath = SharedConfigPath(env);

  IniFile& creds_file = out.CredentialsFile;
  IniFile& config_file = out.ConfigFile;
  if (!readIni(out.CredentialsPath, "shared credentials file", creds_file, err) ||
      !readIni(out.ConfigPath, "shared config file", config_file, err)) {
    return false;
  }
  // The credentials file names its sections by the bare profile name, without the "profile "
  // prefix of the config file.
  if (auto it = creds_file.find(out.Profile); it != creds_file.end()) {
    out.CredentialsSection = it->second;
  }
  out.ConfigSection = ConfigFileProfile(config_file, out.Profile);
  // A default profile that neither file holds is no error unless AWS_PROFILE asked for it by name.
  if (out.ProfileFromEnv && !out.CredentialsSection && !out.ConfigSection) {
    err = "AWS profile \"" + ForMessage(out.Profile, 128) +
          "\" (from AWS_PROFILE) not found in " +
          (out.CredentialsPath.empty() ? "(no credentials file)" : out.CredentialsPath) +
          " or " + (out.ConfigPath.empty() ? "(no config file)" : out.ConfigPath);
    return false;
  }
  return true;
}

}  // namespace ov::config::ssm
