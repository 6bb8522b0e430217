#pragma once

// Helpers shared by the unit tests of this folder.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "config/ssm/aws_env.h"

namespace ov::config::ssm::testing {

// An environment described by a map; HOME points at a directory without
// AWS files unless the test says otherwise.
inline EnvLookup MapEnv(std::map<std::string, std::string> vars) {
  if (!vars.count("HOME")) vars["HOME"] = "/nonexistent-home-for-tests";
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// A scratch directory removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/ov-ssm-test-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& content) const {
    const std::string p = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  std::string path_;
};

}  // namespace ov::config::ssm::testing
