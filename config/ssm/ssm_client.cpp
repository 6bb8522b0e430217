/*
 * Implements the parameter-store client: it signs each request, sends it and retries failures that
 * may pass. NewClient settles everything fixed, such as region, endpoint, limits and CA bundle,
 * and hands it to SsmClient. A call first makes sure of usable credentials, then loops over
 * signing, sending and judging the answer, with a random wait between attempts. Credentials and
 * the random generator are the only state that changes after construction.
 */
#include "config/ssm/ssm_client.h"

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "config/ssm/credential_chain.h"
#include "config/ssm/endpoint.h"
#include "config/ssm/region.h"
#include "config/ssm/sigv4.h"
#include "config/ssm/ssm_protocol.h"
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

// 16 MiB, passed along with each request as the limit for its response.
constexpr std::size_t kMaxResponseBytes = 16 << 20;
constexpr std::time_t kRefreshBeforeExpirySeconds = 300;
// The ceilings of the waits run 200, 400, 800, 1600 and 3200 ms, then stay at kBackoffCapMs, since
// the next doubling would give 6400.
constexpr long kBackoffBaseMs = 200;
constexpr long kBackoffCapMs = 5000;

struct Settings {
  std::string Region;
  Endpoint Where;
  std::optional<std::string> CaBundle;
  long ConnectTimeoutMs = 0;
  long RequestTimeoutMs = 0;
  int MaxAttempts = 1;
  std::function<void(long)> Sleep;
};

class SsmClient final : public Client {
 public:
  // A random seed gives clients started together different waits, so they do not retry in step.
  SsmClient(Settings settings, ChainContext chain)
      : s_(std::move(settings)), chain_(std::move(chain)), rng_(std::random_device{}()) {}

  bool GetParametersByPath(const GetParametersByPathRequest& req,
                           GetParametersByPathResponse& out, std::string& err) override {
    const std::string what = "ssm GetParametersByPath \"" + ForMessage(req.Path, 256) + "\"";
    if (!ensureCredentials(err)) return false;
    // The body is the same for each attempt and is built once, while the signature is made anew in
    // the loop because it depends on the time.
    const std::string body = BuildGetParametersByPathBody(req);
    // The loop ends only by returning. With MaxAttempts 3, attempts 1 and 2 may go round again and
    // attempt 3 has to report its outcome.
    for (int attempt = 1;; ++attempt) {
      const bool last = attempt >= s_.MaxAttempts;
      HttpResponse resp;
      HttpError herr;
      if (!chain_.Http(signedRequest(body), resp, herr)) {
        // Other kinds of transport failure end the call at once, even with attempts left.
        const bool retry = herr.Kind == HttpFailure::Timeout ||
                           herr.Kind == HttpFailure::Connect || herr.Kind == HttpFailure::Other;
        if (retry && !last) {
          backoff(attempt);
          continue;
        }
        err = what + ": " + transportMessage(herr, attempt);
        return false;
      }
      if (resp.Status == 200) {
        std::string perr;
        if (!ParseGetParametersByPathResponse(resp.Body, out, perr)) {
          err = what + ": malformed response: " + perr;
          return false;
        }
        return true;
      }
      // The service's own text can end up in `err`, which must never hold a secret, so the parser
      // is told the two secret values.
      const ServiceError se = ParseServiceError(
          resp.Headers, resp.Body, {creds_->SecretAccessKey, creds_->SessionToken});
      if (IsRetryableError(resp.Status, se.Type) && !last) {
        backoff(attempt);
        continue;
      }
      err = what + ": " + serviceMessage(resp.Status, se, attempt);
      return false;
    }
  }

 private:
  // Credentials without an expiry are kept for the life of the client. Others are replaced once
  // 300 seconds or less remain: with expiry at 1000 they are kept at 699 and looked up again at
  // 700.
  bool ensureCredentials(std::string& err) {
    if (creds_ && (!creds_->Expiration ||
                   chain_.Now() + kRefreshBeforeExpirySeconds < *creds_->Expiration)) {
      return true;
    }
    // The new set replaces creds_ only after both checks pass. A failed lookup leaves creds_ as it
    // was, and the next call tries again.
    Credentials fresh;
    if (!ResolveCredentials(chain_, fresh, err)) return false;
    if (!usableInHeaders(fresh, err)) return false;
    creds_ = std::move(fresh);
    return true;
  }

  // Keys and tokens travel in HTTP headers; a control byte in one would
  // break the request (or smuggle a header into it).
  static bool usableInHeaders(const Credentials& c, std::string& err) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"access key id", &c.AccessKeyId},
        {"secret access key", &c.SecretAccessKey},
        {"session token", &c.SessionToken}};
    for (const auto& [name, value] : fields) {
      for (unsigned char ch : *value) {
        // Tab and line breaks are refused along with the rest. Bytes from 0x80 up pass, since the
        // loop reads them as unsigned. The message gives the field and its source but not the
        // value.
        if (ch < 0x20 || ch == 0x7f) {
          err = std::string("the AWS ") + name + " from " + c.Source +
                " holds a control character";
          return false;
        }
      }
    }
    return true;
  }

  // Needs creds_ to be set, so ensureCredentials must have succeeded first.
  HttpRequest signedRequest(const std::string& body) const {
    // The clock is read once, so X-Amz-Date and the signing time cannot differ, even across a
    // second or midnight.
    const std::time_t now = chain_.Now();
    SigningRequest sreq;
    sreq.Method = "POST";
    sreq.CanonicalUri = s_.Where.Path;
    sreq.Payload = body;
    sreq.Headers = {{"Content-Type", kJsonContentType},
                    {"Host", s_.Where.HostHeader},
                    {"X-Amz-Date", AmzDate(now)},
                    {"X-Amz-Target", kTargetGetParametersByPath}};
    // The token has to join the list before SignV4 runs, or it would be sent unsigned.
    if (!creds_->SessionToken.empty()) {
      sreq.Headers.emplace_back("X-Amz-Security-Token", creds_->SessionToken);
    }
    const SigningResult sig = SignV4(sreq, *creds_, {s_.Region, "ssm", now});
    HttpRequest req;
    req.Method = "POST";
    req.Url = s_.Where.Url;
    // Exactly the signed headers are sent. Authorization comes last because it holds the signature
    // over the others.
    req.Headers = sreq.Headers;
    req.Headers.emplace_back("Authorization", sig.Authorization);
    req.Body = body;
    req.ConnectTimeoutMs = s_.ConnectTimeoutMs;
    req.TimeoutMs = s_.RequestTimeoutMs;
    req.CaBundle = s_.CaBundle;
    req.MaxResponseBytes = kMaxResponseBytes;
    return req;
  }

  // Exponential backoff with jitter: a random wait between half and all of
  // base * 2^(attempt-1), capped.
  void backoff(int attempt) {
    // The shift stops at 10, which gives 204800 and is far above the cap, so a large attempt
    // number cannot overflow. Attempt 1 waits 100 to 200 ms, attempt 6 and later 2500 to 5000 ms.
    long ceiling = kBackoffBaseMs << std::min(attempt - 1, 10);
    ceiling = std::min(ceiling, kBackoffCapMs);
    std::uniform_int_distribution<long> pick(ceiling / 2, ceiling);
    s_.Sleep(pick(rng_));
  }

  std::string attempts(int n) const {
    return n > 1 ? " (after " + std::to_string(n) + " attempts)" : "";
  }

  std::string transportMessage(const HttpError& e, int attempt) const {
    std::string where = s_.Where.Scheme + "://" + s_.Where.HostHeader;
    if (e.Kind == HttpFailure::Timeout) {
      return "request to " + where + " timed out after " +
             std::to_string(s_.RequestTimeoutMs) + " ms" + attempts(attempt) + ": " + e.Message;
    }
    return "request to " + where + " failed" + attempts(attempt) + ": " + e.Message;
  }

  // Without an error type the status takes its place, as in "HTTP 503 (status code 503)". Message,
  // request id and attempt count are added only when there is something to tell.
  std::string serviceMessage(long status, const ServiceError& se, int attempt) const {
    std::string m = se.Type.empty() ? "HTTP " + std::to_string(status) : se.Type;
    if (!se.Message.empty()) m += ": " + se.Message;
    m += " (status code " + std::to_string(status);
    if (!se.RequestId.empty()) m += ", request id " + se.RequestId;
    m += ")";
    return m + attempts(attempt);
  }

  Settings s_;
  ChainContext chain_;
  // Empty until the first successful lookup. Calls change this and rng_ without a lock, so one
  // client must not be used by two threads at once.
  std::optional<Credentials> creds_;
  std::mt19937 rng_;
};

bool checkCaBundle(const std::string& path, std::string& err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err = "cannot read the CA bundle named by AWS_CA_BUNDLE: " + ForMessage(path, 256);
    return false;
  }
  return true;
}

// Returns 0 for a bad value, which cannot be mistaken for a result: accepted values run from 1 to
// 10 and the caller's fallback is at least 1.
int maxAttempts(const EnvLookup& env, int fallback, std::string& err) {
  auto v = EnvValue(env, "AWS_MAX_ATTEMPTS");
  if (!v) return fallback;
  // The length and digit tests come before stoi, so it never sees a sign, a letter or a number too
  // large for int.
  if (v->size() > 2 || v->find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(*v) < 1 || std::stoi(*v) > 10) {
    err = "AWS_MAX_ATTEMPTS must be a whole number from 1 to 10";
    return 0;
  }
  return std::stoi(*v);
}

}  // namespace

// The order of steps matters: the environment lookup must be in place before any setting is read,
// the shared files before the region, and the region before the endpoint. The first failure
// returns nullptr with its own message in `err`.
std::unique_ptr<Client> NewClient(const ClientOptions& options, std::string& err) {
  ChainContext chain;
  chain.Env = options.Env ? options.Env : ProcessEnv();
  chain.Http = options.Http ? options.Http : CurlHttpSend();
  chain.Now = options.Now ? options.Now : [] { return std::time(nullptr); };

  Settings s;
  s.ConnectTimeoutMs = options.ConnectTimeoutMs;
  s.RequestTimeoutMs = options.RequestTimeoutMs;
  s.Sleep = options.Sleep ? options.Sleep : [](long ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  // An option of 0 or less is raised to 1, which leaves 0 free as the error mark tested next.
  s.MaxAttempts = maxAttempts(chain.Env, std::max(1, options.MaxAttempts), err);
  if (s.MaxAttempts == 0) return nullptr;
  if (!LoadSharedConfig(chain.Env, chain.Shared, err) ||
      !ResolveRegion(chain.Env, chain.Shared, s.Region, err) ||
      !ResolveEndpoint(chain.Env, s.Region, s.Where, err)) {
    return nullptr;
  }
  // Opening the bundle here reports a wrong path when the client is created, not on the first
  // request.
  if (auto ca = EnvValue(chain.Env, "AWS_CA_BUNDLE")) {
    if (!checkCaBundle(*ca, err)) return nullptr;
    s.CaBundle = *ca;
  }
  return std::make_unique<SsmClient>(std::move(s), std::move(chain));
}

std::unique_ptr<Client> NewClient(std::string& err) { return NewClient(ClientOptions{}, err); }

}  // namespace ov::config::ssm
