// Test driver for the parameter-store client: reads the parameters under one
// path, following NextToken, and prints what it got as JSON on standard
// output. A failure prints the client's message on standard error and exits
// with status 1.
//
//   ssm_probe [--timeout-ms N] [--max-pages N] PATH
#include <cstdlib>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "config/ssm/ssm_client.h"

namespace ssm = ov::config::ssm;

namespace {

nlohmann::json optionalText(const std::optional<std::string>& s) {
  return s ? nlohmann::json(*s) : nlohmann::json(nullptr);
}

nlohmann::json pageJson(const ssm::GetParametersByPathResponse& resp) {
  nlohmann::json params = nlohmann::json::array();
  for (const auto& p : resp.Parameters) {
    params.push_back(p ? nlohmann::json::array({optionalText(p->Name), optionalText(p->Value)})
                       : nlohmann::json(nullptr));
  }
  return {{"Parameters", params}, {"NextToken", optionalText(resp.NextToken)}};
}

}  // namespace

int main(int argc, char** argv) {
  ssm::ClientOptions options;
  int max_pages = 20;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--timeout-ms" && i + 1 < argc) {
      options.RequestTimeoutMs = std::atol(argv[++i]);
    } else if (a == "--max-pages" && i + 1 < argc) {
      max_pages = std::atoi(argv[++i]);
    } else {
      path = a;
    }
  }
  std::string err;
  auto client = ssm::NewClient(options, err);
  if (!client) {
    std::cerr << err << "\n";
    return 1;
  }
  nlohmann::json pages = nlohmann::json::array();
  ssm::GetParametersByPathRequest req{path, true, std::nullopt};
  for (int n = 0; n < max_pages; ++n) {
    ssm::GetParametersByPathResponse resp;
    if (!client->GetParametersByPath(req, resp, err)) {
      std::cerr << err << "\n";
      return 1;
    }
    pages.push_back(pageJson(resp));
    if (!resp.NextToken || resp.NextToken->empty() || resp.NextToken == req.NextToken) break;
    req.NextToken = resp.NextToken;
  }
  std::cout << nlohmann::json{{"pages", pages}}.dump() << "\n";
  return 0;
}
