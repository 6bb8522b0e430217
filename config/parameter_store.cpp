// Reading option values from the parameter store: for each configured path
// P, the parameters named P followed by an option name.

#include "config/config.h"
#include "config/quote.h"

namespace ov::config {

namespace {

// Pages of one path after which reading stops with an error; guards
// against a service that keeps handing out new continuation tokens. At ten
// parameters a page this is 100,000 parameters, the service's own ceiling
// per account and region.
constexpr int kMaxPagesPerPath = 10000;

// Time after which reading the parameter store stops with an error, counted
// from the first request over all prefixes. It is checked before each
// request, so a slow last request can overrun it by its own time-out.
constexpr std::chrono::minutes kMaxReadTime{5};

std::string storeError(const std::string& path, const std::string& what) {
  return "parameter store prefix " + quote(path) + ": " + what;
}

bool endsWith(const std::string& s, char c) { return !s.empty() && s.back() == c; }

void collect(const ssm::GetParametersByPathResponse& resp, const std::string& path, Settings& out,
             std::map<std::string, std::string>& names) {
  for (const auto& entry : resp.Parameters) {
    if (!entry) continue;
    const std::string name = entry->Name.value_or("");
    if (name.size() <= path.size()) continue;
    std::string option = name.compare(0, path.size(), path) == 0 ? name.substr(path.size()) : name;
    if (out.count(option) > 0) continue;
    names[option] = name;
    out.emplace(std::move(option), entry->Value.value_or(""));
  }
}

}  // namespace

Status Config::createClient() {
  std::string err;
  std::unique_ptr<ssm::Client> client = host.newClient ? host.newClient(err) : nullptr;
  if (!client) {
    if (!err.empty()) return fail(err);
    return fail("failed to create ssm client");
  }
  ssmClient = std::move(client);
  return std::nullopt;
}

Status Config::readParameterStore(const std::string& prefixes, Settings& out) {
  out.clear();
  parameterNames.clear();
  if (prefixes.empty()) return std::nullopt;
  if (!ssmClient) {
    if (Status err = createClient()) return err;
  }
  const auto now = [this] {
    return host.clock ? host.clock() : std::chrono::steady_clock::now();
  };
  const auto deadline = now() + kMaxReadTime;
  Settings result;
  for (std::string path : splitCommas(prefixes)) {
    if (!endsWith(path, '/')) path += '/';
    ssm::GetParametersByPathRequest req;
    req.Path = path;
    req.WithDecryption = true;
    for (int page = 0;; ++page) {
      if (page >= kMaxPagesPerPath)
        return fail(storeError(path, "more than " + std::to_string(kMaxPagesPerPath) +
                                         " pages of parameters; stopped reading"));
      if (now() >= deadline)
        return fail(storeError(path, "reading the parameter store took more than " +
                                         std::to_string(kMaxReadTime.count()) +
                                         " minutes; stopped reading"));
      ssm::GetParametersByPathResponse resp;
      std::string err;
      if (!ssmClient->GetParametersByPath(req, resp, err))
        return fail(err.empty() ? "unexpected EOF" : err);
      collect(resp, path, result, parameterNames);
      if (!resp.NextToken || resp.NextToken->empty()) break;
      if (req.NextToken && *req.NextToken == *resp.NextToken) break;
      req.NextToken = resp.NextToken;
    }
  }
  out = std::move(result);
  return std::nullopt;
}

}  // namespace ov::config
