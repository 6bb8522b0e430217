#pragma once

// Test support: a parameter-store client serving fixed pages per path and
// recording the requests it received.

#include <map>
#include <string>
#include <vector>

#include "config/ssm/ssm_client.h"

namespace ov::config::testing {

struct FakeStore {
  struct Page {
    std::vector<std::optional<ssm::Parameter>> params;
    std::optional<std::string> nextToken;
  };
  // Pages by path; the request's NextToken picks the page: absent = the
  // first, else the page whose index is given by pageOfToken.
  std::map<std::string, std::vector<Page>> pages;
  std::map<std::string, size_t> pageOfToken;
  std::map<std::string, std::string> failures;  // path -> error message
  std::vector<ssm::GetParametersByPathRequest> requests;
};

class FakeClient : public ssm::Client {
 public:
  explicit FakeClient(FakeStore* store) : store_(store) {}
  bool GetParametersByPath(const ssm::GetParametersByPathRequest& req,
                           ssm::GetParametersByPathResponse& out, std::string& err) override {
    store_->requests.push_back(req);
    if (auto f = store_->failures.find(req.Path); f != store_->failures.end()) {
      err = f->second;
      return false;
    }
    auto it = store_->pages.find(req.Path);
    if (it == store_->pages.end()) return true;  // nothing under this path
    size_t index = 0;
    if (req.NextToken) index = store_->pageOfToken.at(*req.NextToken);
    const auto& page = it->second.at(index);
    out.Parameters = page.params;
    out.NextToken = page.nextToken;
    return true;
  }

 private:
  FakeStore* store_;
};

inline std::optional<ssm::Parameter> param(std::string name, std::string value) {
  return ssm::Parameter{std::move(name), std::move(value)};
}

}  // namespace ov::config::testing
