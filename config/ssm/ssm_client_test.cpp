/*
 * Runs the client against fakes only, with no network and no real waiting. A test takes the
 * variables of BaseEnv, changes some, and hands them to Harness::Make, which puts a map, a
 * scripted transport, a settable clock and a sleep recorder into ClientOptions. Each call then
 * leaves its requests in `seen` and its pauses in `sleeps`, and the tests compare these and the
 * error text with a table. The fakes point back into their harness, so a harness has to outlive
 * the client made from it. The refresh test wires its own transport, because its answers depend on
 * URL and time.
 */
#include "config/ssm/ssm_client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/ssm/sigv4.h"
#include "config/ssm/test_env.h"

namespace ov::config::ssm {
namespace {

using testing::MapEnv;
using testing::TempDir;

constexpr std::time_t kNow = 1797335700;  // 2026-12-15T11:55:00Z
const char* kEndpoint = "https://127.0.0.1:8443";

// A complete, working setup that each test overlays or cuts down. The metadata service is disabled
// so that a test which removes the keys ends with no credentials instead of asking that service.
std::map<std::string, std::string> BaseEnv() {
  return {{"AWS_REGION", "eu-west-1"},
          {"AWS_ACCESS_KEY_ID", "AKIDTEST"},
          {"AWS_SECRET_ACCESS_KEY", "super-secret-key"},
          {"AWS_ENDPOINT_URL_SSM", kEndpoint},
          {"AWS_EC2_METADATA_DISABLED", "true"}};
}

// A transport that plays back a script of answers (the last one repeats)
// and records every request.
struct ScriptedHttp {
  // Needs at least one step before the first request, since Send derives its index from the size.
  std::vector<std::pair<bool, HttpResponse>> script;  // false: transport failure
  HttpFailure failure = HttpFailure::Timeout;
  std::vector<HttpRequest> seen;

  // The returned function holds `this`, so the object must neither move nor die while a client can
  // still call it.
  HttpSend Send() {
    return [this](const HttpRequest& req, HttpResponse& resp, HttpError& err) {
      seen.push_back(req);
      // The request is recorded first, so seen.size() is the attempt number counted from 1. With
      // one step, attempt 3 gives min(3, 1) - 1 = 0, the same step again; with three steps it
      // gives index 2.
      const auto& step = script[std::min(seen.size(), script.size()) - 1];
      if (!step.first) {
        // A transport failure leaves `resp` untouched. The time-out case expects a text with the
        // endpoint and "10000 ms", which differs from this one, so the client has to word it
        // itself.
        err = {failure, "Operation timed out after 10000 milliseconds"};
        return false;
      }
      resp = step.second;
      return true;
    };
  }
};

struct Harness {
  ScriptedHttp http;
  std::vector<long> sleeps;
  std::time_t now = kNow;

  // `now` is read through `this` at each call, so a test can move the clock after the client
  // exists. Returns null with `err` filled when creation fails.
  std::unique_ptr<Client> Make(std::map<std::string, std::string> env, std::string& err) {
    ClientOptions o;
    o.Env = MapEnv(std::move(env));
    o.Http = http.Send();
    o.Now = [this] { return now; };
    o.Sleep = [this](long ms) { sleeps.push_back(ms); };
    return NewClient(o, err);
  }
};

HttpResponse Ok(const std::string& body) { return {200, {}, body}; }
// Both texts are pasted into the JSON unescaped, so a caller must pass them already escaped: "\\n"
// in the source becomes \n in the JSON and a line break once parsed.
HttpResponse Fail(long status, const std::string& type, const std::string& msg) {
  return {status, {{"x-amzn-requestid", "req-1"}},
          R"({"__type":")" + type + R"(","message":")" + msg + R"("})"};
}

// Compares names with exact case and returns the first match. The marker keeps a header that is
// missing apart from one that is sent empty.
std::string Header(const HttpRequest& req, const std::string& name) {
  for (const auto& [k, v] : req.Headers) {
    if (k == name) return v;
  }
  return "<absent>";
}

TEST(SsmClient, RequestIsSignedAndShaped) {
  const struct {
    const char* name;
    const char* token;  // "" for none
    std::optional<std::string> next;
    const char* signed_headers;
    const char* body;
  } cases[] = {
      {"first page", "", std::nullopt, "content-type;host;x-amz-date;x-amz-target",
       R"({"Path":"/app/","WithDecryption":true})"},
      {"later page with a session token", "tok/en=", std::string("page2"),
       "content-type;host;x-amz-date;x-amz-security-token;x-amz-target",
       R"({"NextToken":"page2","Path":"/app/","WithDecryption":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.http.script = {{true, Ok(R"({"Parameters":[{"Name":"/app/a","Value":"1"}]})")}};
    auto env = BaseEnv();
    // The variable is set only for a real token, so that the first case can prove that no
    // X-Amz-Security-Token header is sent.
    if (*c.token) env["AWS_SESSION_TOKEN"] = c.token;
    std::string err;
    auto client = h.Make(env, err);
    ASSERT_TRUE(client) << err;
    GetParametersByPathResponse out;
    ASSERT_TRUE(client->GetParametersByPath({"/app/", true, c.next}, out, err)) << err;
    ASSERT_EQ(out.Parameters.size(), 1u);
    EXPECT_EQ(out.Parameters[0]->Value, "1");

    ASSERT_EQ(h.http.seen.size(), 1u);
    const HttpRequest& req = h.http.seen[0];
    EXPECT_EQ(req.Method, "POST");
    EXPECT_EQ(req.Url, std::string(kEndpoint) + "/");
    EXPECT_EQ(req.Body, c.body);
    EXPECT_EQ(Header(req, "Content-Type"), "application/x-amz-json-1.1");
    EXPECT_EQ(Header(req, "X-Amz-Target"), "AmazonSSM.GetParametersByPath");
    EXPECT_EQ(Header(req, "Host"), "127.0.0.1:8443");
    EXPECT_EQ(Header(req, "X-Amz-Date"), "20261215T115500Z");
    EXPECT_EQ(Header(req, "X-Amz-Security-Token"), *c.token ? c.token : "<absent>");

    // Recompute the signature from what was sent.
    SigningRequest sreq;
    sreq.Method = "POST";
    sreq.Payload = req.Body;
    // Authorization is the result of signing and cannot be part of its own input; all other
    // headers go in just as they were sent.
    for (const auto& kv : req.Headers) {
      if (kv.first != "Authorization") sreq.Headers.push_back(kv);
    }
    // The session token field stays empty because the token is already among the copied headers.
    // The same clock value is needed too, as the date enters both the signature and its scope.
    const auto sig = SignV4(sreq, {"AKIDTEST", "super-secret-key", "", {}, ""},
                            {"eu-west-1", "ssm", kNow});
    EXPECT_EQ(sig.SignedHeaders, c.signed_headers);
    EXPECT_EQ(Header(req, "Authorization"), sig.Authorization);
  }
}

TEST(SsmClient, ErrorsAndRetries) {
  const auto throttled = std::make_pair(true, Fail(400, "ThrottlingException", "Rate exceeded"));
  const auto ok = std::make_pair(true, Ok("{}"));
  const auto timeout = std::make_pair(false, HttpResponse{});
  const struct {
    const char* name;
    std::vector<std::pair<bool, HttpResponse>> script;
    std::map<std::string, std::string> extra_env;
    // Requests expected in total. Cases that leave AWS_MAX_ATTEMPTS alone show the default limit
    // of 3.
    std::size_t want_attempts;
    const char* want_error;  // nullptr: success
  } cases[] = {
      {"throttled then fine", {throttled, throttled, ok}, {}, 3, nullptr},
      {"throttled throughout", {throttled}, {}, 3,
       "ssm GetParametersByPath \"/app/\": ThrottlingException: Rate exceeded (status code 400, "
       "request id req-1) (after 3 attempts)"},
      {"access denied is final", {{true, Fail(400, "AccessDeniedException", "User: u is not authorized")}},
       {}, 1,
       "ssm GetParametersByPath \"/app/\": AccessDeniedException: User: u is not authorized "
       "(status code 400, request id req-1)"},
      {"server error retried", {{true, HttpResponse{503, {}, "<html>busy</html>"}}, ok}, {}, 2,
       nullptr},
      {"server error without JSON", {{true, HttpResponse{502, {}, "<html>bad gateway</html>"}}},
       {}, 3, "HTTP 502 (status code 502) (after 3 attempts)"},
      {"time-out", {timeout}, {}, 3,
       "ssm GetParametersByPath \"/app/\": request to https://127.0.0.1:8443 timed out after 10000 ms "
       "(after 3 attempts)"},
      {"AWS_MAX_ATTEMPTS", {throttled}, {{"AWS_MAX_ATTEMPTS", "1"}}, 1, "ThrottlingException"},
      {"malformed answer", {{true, Ok("{\"Parameters\":5}")}}, {}, 1,
       "malformed response: member Parameters is not a list"},

      {"signature mismatch quoting the request",
       {{true, Fail(403, "InvalidSignatureException",
                    "The request signature we calculated does not match.\\n\\n'POST\\n/\\n\\n"
                    "x-amz-date:20261215T115500Z\\nx-amz-security-token:secret-session-token\\n"
                    "x-amz-target:AmazonSSM.GetParametersByPath\\n'\\nAuthorization: "
                    "AWS4-HMAC-SHA256 Credential=AKIDTEST/20261215/eu-west-1/ssm/aws4_request, "
                    "Signature=0a1b\\nkey super-secret-key, token secret-session-token")}},
       {}, 1,
       "InvalidSignatureException: The request signature we calculated does not match.?" "?'POST?/?" "?"
       "x-amz-date:20261215T115500Z?x-amz-security-token:<redacted>?"
       "x-amz-target:AmazonSSM.GetParametersByPath?'?Authorization: <redacted>?"
       "key <redacted>, token <redacted> (status code 403, request id req-1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.http.script = c.script;
    auto env = BaseEnv();
    // Set in every case, so the checks for leaked secrets below have a token to look for even
    // where the answer does not quote one.
    env["AWS_SESSION_TOKEN"] = "secret-session-token";
    for (const auto& [k, v] : c.extra_env) env[k] = v;
    std::string err;
    auto client = h.Make(env, err);
    ASSERT_TRUE(client) << err;
    GetParametersByPathResponse out;
    const bool ok_call = client->GetParametersByPath({"/app/", true, std::nullopt}, out, err);
    EXPECT_EQ(h.http.seen.size(), c.want_attempts);
    // Pauses lie between attempts only: 3 attempts make 2 sleeps, and a final error after 1
    // attempt makes none.
    EXPECT_EQ(h.sleeps.size(), c.want_attempts - 1);
    for (long ms : h.sleeps) {
      // The delay is held to a range in milliseconds, which leaves its exact value free to change.
      EXPECT_GE(ms, 100);
      EXPECT_LE(ms, 5000);
    }
    if (!c.want_error) {
      EXPECT_TRUE(ok_call) << err;
      continue;
    }
    EXPECT_FALSE(ok_call);
    EXPECT_NE(err.find(c.want_error), std::string::npos) << err;
    EXPECT_EQ(err.find("super-secret-key"), std::string::npos) << err;
    EXPECT_EQ(err.find("secret-session-token"), std::string::npos) << err;
  }
}

TEST(SsmClient, CreationFailures) {
  TempDir dir;
  // The content is junk on purpose: the case that expects success shows that creation asks only
  // for a readable file, not for a valid certificate.
  const std::string ca = dir.Write("ca.pem", "not really a certificate");
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    const char* want;  // nullptr: created
  } cases[] = {
      {"no region", {{"AWS_REGION", ""}}, "no AWS region configured"},
      {"missing CA bundle", {{"AWS_CA_BUNDLE", "/nonexistent/ca.pem"}},
       "cannot read the CA bundle named by AWS_CA_BUNDLE: /nonexistent/ca.pem"},
      {"readable CA bundle", {{"AWS_CA_BUNDLE", ca}}, nullptr},
      {"bad max attempts", {{"AWS_MAX_ATTEMPTS", "0"}}, "AWS_MAX_ATTEMPTS"},
      {"huge max attempts", {{"AWS_MAX_ATTEMPTS", "99999999999999999999"}}, "AWS_MAX_ATTEMPTS"},
      {"unknown profile", {{"AWS_PROFILE", "nope"}}, "AWS profile \"nope\""},
      {"bad endpoint", {{"AWS_ENDPOINT_URL_SSM", "http://example.com"}}, "must use https"},
      // Credentials are looked up on the first call, not here.
      {"no credentials yet", {{"AWS_ACCESS_KEY_ID", ""}, {"AWS_SECRET_ACCESS_KEY", ""}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = BaseEnv();
    // HOME leads to a directory that holds nothing but ca.pem, so a lookup below it finds no AWS
    // files and the profile "nope" stays unknown.
    env["HOME"] = dir.path();
    for (const auto& [k, v] : c.env) env[k] = v;
    Harness h;
    std::string err;
    auto client = h.Make(env, err);
    if (!c.want) {
      EXPECT_TRUE(client) << err;
    } else {
      EXPECT_FALSE(client);
      EXPECT_NE(err.find(c.want), std::string::npos) << err;
    }
  }
}

TEST(SsmClient, NoCredentialsFailsTheCall) {
  Harness h;
  // An answer is ready although none should be used: a request sent by mistake would then succeed
  // and show up in `seen`.
  h.http.script = {{true, Ok("{}")}};
  auto env = BaseEnv();
  env.erase("AWS_ACCESS_KEY_ID");
  env.erase("AWS_SECRET_ACCESS_KEY");
  std::string err;
  auto client = h.Make(env, err);
  ASSERT_TRUE(client) << err;
  GetParametersByPathResponse out;
  EXPECT_FALSE(client->GetParametersByPath({"/a/", true, std::nullopt}, out, err));
  EXPECT_NE(err.find("no AWS credentials found"), std::string::npos) << err;
  EXPECT_TRUE(h.http.seen.empty());
}

TEST(SsmClient, TemporaryCredentialsAreRefreshedNearExpiry) {
  Harness h;
  const std::string base = "http://127.0.0.1:7";
  // Every metadata read and every service call gets an answer by URL.
  int imds_reads = 0;
  std::vector<std::string> keys_used;
  ClientOptions o;
  auto env = BaseEnv();
  env.erase("AWS_ACCESS_KEY_ID");
  env.erase("AWS_SECRET_ACCESS_KEY");
  // Left in place, this would switch off the very source the test is about.
  env.erase("AWS_EC2_METADATA_DISABLED");
  env["AWS_EC2_METADATA_SERVICE_ENDPOINT"] = base;
  o.Env = MapEnv(env);
  o.Now = [&h] { return h.now; };
  o.Http = [&](const HttpRequest& req, HttpResponse& resp, HttpError&) {
    // rfind with position 0 tests for a prefix, which tells metadata requests from those to
    // kEndpoint.
    if (req.Url.rfind(base, 0) == 0) {
      ++imds_reads;
      // One fetch takes three reads: PUT for a session token, the listing that ends in "/" for the
      // role name, then the keys. Two fetches therefore give the six reads expected at the end.
      if (req.Method == "PUT") {
        resp = {200, {}, "t"};
      } else if (req.Url.back() == '/') {
        resp = {200, {}, "role"};
      } else {
        // Keys valid for one hour from the moment they are fetched.
        char exp[32];
        const std::time_t e = h.now + 3600;
        std::tm tm{};
        gmtime_r(&e, &tm);
        std::strftime(exp, sizeof exp, "%Y-%m-%dT%H:%M:%SZ", &tm);
        // The key id carries the time of the fetch, so the id found in a later signature tells
        // which fetch its keys came from.
        resp = {200, {},
                std::string(R"({"Code":"Success","AccessKeyId":"K)") + std::to_string(h.now) +
                    R"(","SecretAccessKey":"s","Token":"t","Expiration":")" + exp + R"("})"};
      }
      return true;
    }
    const std::string auth = Header(req, "Authorization");
    // Cuts the key id out of "Credential=K1797335700/20261215/...": the text between the first "="
    // and the first "/".
    keys_used.push_back(auth.substr(auth.find('=') + 1, auth.find('/') - auth.find('=') - 1));
    resp = Ok("{}");
    return true;
  };
  std::string err;
  auto client = NewClient(o, err);
  ASSERT_TRUE(client) << err;
  GetParametersByPathResponse out;
  // Keys fetched at 0 last until 3600. At 3000 there are 600 seconds left, above the five-minute
  // margin; at 3400 only 200 are left, which forces a new fetch.
  const std::time_t steps[] = {0, 600, 3000, 3400};  // seconds after the start
  for (std::time_t s : steps) {
    h.now = kNow + s;
    ASSERT_TRUE(client->GetParametersByPath({"/a/", true, std::nullopt}, out, err)) << err;
  }
  // Fetched at the start, reused at +600 and +3000 (still more than five
  // minutes left), fetched again at +3400.
  EXPECT_EQ(imds_reads, 6);
  const std::string first = "K" + std::to_string(kNow);
  const std::string second = "K" + std::to_string(kNow + 3400);
  EXPECT_EQ(keys_used, (std::vector<std::string>{first, first, first, second}));
}

}  // namespace
}  // namespace ov::config::ssm

namespace ov::config::ssm {
namespace {

// These values end up in request headers or in signing, where a CR LF would end one header and
// begin another, as the first case tries with X-Injected. The client is still created, since
// credentials are looked up later; the call must fail before anything is sent.
TEST(SsmClient, CredentialsWithControlBytesAreRefused) {
  const struct {
    const char* var;
    const char* value;
    const char* want;
  } cases[] = {
      {"AWS_SESSION_TOKEN", "tok\r\nX-Injected: 1", "the AWS session token from environment"},
      {"AWS_ACCESS_KEY_ID", "AKID\n", "the AWS access key id from environment"},
      {"AWS_SECRET_ACCESS_KEY", "sec\tret", "the AWS secret access key from environment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.var);
    Harness h;
    h.http.script = {{true, Ok("{}")}};
    auto env = BaseEnv();
    env[c.var] = c.value;
    std::string err;
    auto client = h.Make(env, err);
    ASSERT_TRUE(client) << err;
    GetParametersByPathResponse out;
    EXPECT_FALSE(client->GetParametersByPath({"/a/", true, std::nullopt}, out, err));
    EXPECT_NE(err.find(c.want), std::string::npos) << err;
    // The error names the setting and its source but must not echo the value, which may be a
    // secret.
    EXPECT_EQ(err.find(c.value), std::string::npos) << err;
    EXPECT_TRUE(h.http.seen.empty());
  }
}

}  // namespace
}  // namespace ov::config::ssm
