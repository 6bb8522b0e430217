#pragma once

// Test support: a Host that records output, turns process exit into an
// exception and serves a fixed environment and parameter-store client.

#include <memory>
#include <string>
#include <vector>

#include "config/config.h"

namespace ov::config::testing {

struct ExitCalled {
  int status;
};

struct Captured {
  std::string out;
  std::string err;
  std::vector<std::string> env;
  std::vector<std::string> args;
  std::function<std::unique_ptr<ssm::Client>(std::string&)> newClient;
};

inline void attach(Config& cfg, std::shared_ptr<Captured> cap) {
  cfg.host.writeOut = [cap](std::string_view text) { cap->out.append(text); };
  cfg.host.writeErr = [cap](std::string_view text) { cap->err.append(text); };
  cfg.host.exit = [](int status) { throw ExitCalled{status}; };
  cfg.host.environment = [cap] { return cap->env; };
  cfg.host.args = cap->args;
  cfg.host.newClient = [cap](std::string& err) -> std::unique_ptr<ssm::Client> {
    if (cap->newClient) return cap->newClient(err);
    err = "no parameter store in tests";
    return nullptr;
  };
}

}  // namespace ov::config::testing
