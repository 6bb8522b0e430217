/*
 * Runs the credential search against an in-memory environment, a temporary home directory and a
 * fake HTTP transport, so each outcome follows from table data alone. The first test loads the
 * shared config into a ChainContext and then resolves through the whole chain, checking which
 * source wins or which error ends the search. The next three call the instance and container
 * sources directly and, apart from the table of instance answers, also inspect the requests that
 * the fake recorded. The last one checks the timestamp parser behind the expiry value.
 */
#include "config/ssm/credential_chain.h"

#include <gtest/gtest.h>

#include "config/ssm/test_env.h"

namespace ov::config::ssm {
namespace {

using testing::MapEnv;
using testing::TempDir;

// Both HTTP sources answer with this body, so HTTPKEY alone can't tell them apart; the chain cases
// also compare the source text.
constexpr const char* kCredsJson =
    R"({"Code":"Success","AccessKeyId":"HTTPKEY","SecretAccessKey":"httpsecret",)"
    R"("Token":"httptoken","Expiration":"2026-12-15T13:00:00Z"})";

// A transport that answers from a table keyed by "METHOD URL" and records
// every request it sees. Unknown requests fail like an unreachable host.
struct FakeHttp {
  std::map<std::string, HttpResponse> answers;
  std::vector<HttpRequest> seen;

  // The returned function keeps a pointer to this object, so the FakeHttp must stay in place and
  // outlive the ChainContext that holds it. Answers added later are still seen.
  HttpSend Send() {
    return [this](const HttpRequest& req, HttpResponse& resp, HttpError& err) {
      // Recorded before the lookup, so requests that fail are counted too.
      seen.push_back(req);
      auto it = answers.find(req.Method + " " + req.Url);
      if (it == answers.end()) {
        err = {HttpFailure::Connect, "connection refused"};
        return false;
      }
      resp = it->second;
      return true;
    };
  }
};

// Sets up the three exchanges of a role lookup: token, role name, then that role's keys. Pass
// `base` without a trailing slash, because the paths begin with one.
void AddImds(FakeHttp& http, const std::string& base) {
  http.answers["PUT " + base + "/latest/api/token"] = {200, {}, "imds-token"};
  // The role name ends in a line break on purpose: the last URL matches only if the caller strips
  // it.
  http.answers["GET " + base + "/latest/meta-data/iam/security-credentials/"] = {
      200, {}, "my-role\n"};
  http.answers["GET " + base + "/latest/meta-data/iam/security-credentials/my-role"] = {
      200, {}, kCredsJson};
}

struct ChainCase {
  const char* name;
  std::map<std::string, std::string> env;
  const char* credentials_file;  // contents of ~/.aws/credentials, "" for none
  const char* config_file;
  bool container_answers;
  bool imds_answers;
  const char* want_key;  // nullptr: an error
  // Matched as a substring, of the credentials' Source on success and of the error text otherwise.
  const char* want_source_or_error;
};

// Most rows make later sources answer as well, so a pass shows that the earlier one won or stopped
// the search, not that it was the only one available.
TEST(CredentialChain, OrderAndFailures) {
  const std::map<std::string, std::string> kEnvKeys = {
      {"AWS_ACCESS_KEY_ID", "ENVKEY"}, {"AWS_SECRET_ACCESS_KEY", "envsecret"}};
  // Serves both as the variable's value and as the key of the fake answer, so the two can't drift
  // apart.
  const std::string kFullUri = "http://127.0.0.1:9/creds";
  const ChainCase cases[] = {
      {"environment first", kEnvKeys, "[default]\naws_access_key_id=F\naws_secret_access_key=s\n",
       "", true, true, "ENVKEY", "environment"},
      {"credentials file before config file", {},
       "[default]\naws_access_key_id=FILEKEY\naws_secret_access_key=s\n",
       "[default]\naws_access_key_id=CFGKEY\naws_secret_access_key=s\n", true, true, "FILEKEY",
       "profile \"default\" in "},
      {"config file keys", {{"AWS_PROFILE", "p"}}, "",
       "[profile p]\naws_access_key_id=CFGKEY\naws_secret_access_key=s\n", true, true, "CFGKEY",
       "profile \"p\""},
      {"container before instance", {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", kFullUri}}, "", "",
       true, true, "HTTPKEY", "container credentials endpoint"},
      {"instance role last", {}, "", "", false, true, "HTTPKEY", "instance role"},
      {"partial environment", {{"AWS_ACCESS_KEY_ID", "ENVKEY"}}, "", "", true, true, nullptr,
       "AWS_ACCESS_KEY_ID is set but AWS_SECRET_ACCESS_KEY is not"},
      {"partial profile", {}, "[default]\naws_access_key_id=F\n", "", true, true, nullptr,
       "has aws_access_key_id but no aws_secret_access_key"},
      {"role without a source", {}, "", "[default]\nrole_arn=arn:aws:iam::1:role/r\n", true,
       true, nullptr, "needs source_profile, credential_source or web_identity_token_file"},
      {"single sign-on comes before static keys", {},
       "[default]\naws_access_key_id=F\naws_secret_access_key=s\n",
       "[default]\nsso_session=corp\nsso_account_id=1\n", true, true, nullptr,
       "names sso_session \"corp\", which has no [sso-session] section"},
      {"container failure stops the search",
       {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", kFullUri}}, "", "", false, true, nullptr,
       "container credentials endpoint (AWS_CONTAINER_CREDENTIALS_FULL_URI) failed"},
      {"full URI to a remote plain-http host refused",
       {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "http://10.0.0.1/creds"}}, "", "", true, true,
       nullptr, "neither loopback nor a container agent"},
      {"nothing anywhere", {{"AWS_EC2_METADATA_DISABLED", "true"}}, "", "", false, false, nullptr,
       "no AWS credentials found (AWS_ACCESS_KEY_ID not set; no keys for profile \"default\""},
      {"instance metadata unreachable", {}, "", "", false, false, nullptr,
       "instance metadata service http://127.0.0.1:7: token request failed: connection refused"},
  };
  // Directory, transport and context are built anew for each case, so no file or recorded request
  // carries over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // An empty string leaves the file absent instead of creating an empty one.
    if (*c.credentials_file) dir.Write(".aws/credentials", c.credentials_file);
    if (*c.config_file) dir.Write(".aws/config", c.config_file);
    auto vars = c.env;
    vars["HOME"] = dir.path();
    // Without this override the metadata requests would go to the default address, which the check
    // at the end of the loop forbids. The case that disables metadata needs no endpoint.
    if (!vars.count("AWS_EC2_METADATA_DISABLED")) {
      vars["AWS_EC2_METADATA_SERVICE_ENDPOINT"] = "http://127.0.0.1:7";
    }
    FakeHttp http;
    // When this is left out, a request to the container URI fails as "connection refused".
    if (c.container_answers) http.answers["GET " + kFullUri] = {200, {}, kCredsJson};
    if (c.imds_answers) AddImds(http, "http://127.0.0.1:7");

    ChainContext ctx;
    ctx.Env = MapEnv(vars);
    ctx.Http = http.Send();
    std::string err;
    // Loading must succeed even in the error cases. A profile with half a key pair, for example,
    // loads and is refused only by ResolveCredentials, which needs ctx.Shared filled first.
    ASSERT_TRUE(LoadSharedConfig(ctx.Env, ctx.Shared, err)) << err;
    Credentials got;
    const bool ok = ResolveCredentials(ctx, got, err);
    if (c.want_key) {
      ASSERT_TRUE(ok) << err;
      EXPECT_EQ(got.AccessKeyId, c.want_key);
      EXPECT_NE(got.Source.find(c.want_source_or_error), std::string::npos) << got.Source;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(err.find(c.want_source_or_error), std::string::npos) << err;
      // Error texts may name variables and settings but must not repeat a secret key or session
      // token.
      for (const char* secret : {"envsecret", "httpsecret", "httptoken"}) {
        EXPECT_EQ(err.find(secret), std::string::npos) << err;
      }
    }
    for (const auto& req : http.seen) {
      EXPECT_EQ(req.Url.find("169.254."), std::string::npos) << req.Url;
    }
  }
}

// Pins the order of the exchange: one PUT for a session token, then two GETs that carry it, for
// the role name and for the keys.
TEST(CredentialChain, ImdsV2Protocol) {
  FakeHttp http;
  AddImds(http, "http://127.0.0.1:7");
  ChainContext ctx;
  // The trailing slash is deliberate. The fake's keys have a single slash after the port, so a
  // base joined without trimming would give "//latest" and find no answer.
  ctx.Env = MapEnv({{"AWS_EC2_METADATA_SERVICE_ENDPOINT", "http://127.0.0.1:7/"}});
  ctx.Http = http.Send();
  Credentials got;
  ASSERT_EQ(InstanceCredentials(ctx, got).What, SourceResult::Found);
  EXPECT_EQ(got.SecretAccessKey, "httpsecret");
  EXPECT_EQ(got.SessionToken, "httptoken");
  ASSERT_TRUE(got.Expiration);
  // 20802 days of 86400 seconds plus 13 hours (46800) give 1797339600.
  EXPECT_EQ(*got.Expiration, 1797339600);
  // Asserted rather than expected, because the lines below index into the list.
  ASSERT_EQ(http.seen.size(), 3u);
  EXPECT_EQ(http.seen[0].Method, "PUT");
  ASSERT_EQ(http.seen[0].Headers.size(), 1u);
  EXPECT_EQ(http.seen[0].Headers[0].first, "X-aws-ec2-metadata-token-ttl-seconds");
  for (int i : {1, 2}) {
    EXPECT_EQ(http.seen[i].Method, "GET");
    ASSERT_EQ(http.seen[i].Headers.size(), 1u);
    EXPECT_EQ(http.seen[i].Headers[0],
              (std::pair<std::string, std::string>{"X-aws-ec2-metadata-token", "imds-token"}));
  }
  // Bounds the wait on a host where nothing answers at the metadata address.
  for (const auto& req : http.seen) EXPECT_LE(req.TimeoutMs, 1000);
}

// Separates Skipped from Failed. A refused token, an unusable token or a missing role counts as
// Skipped; a bad role name, a failure code or a body that isn't JSON counts as Failed. Answers
// left as {} belong to steps after the one under test.
TEST(CredentialChain, ImdsAnswers) {
  const struct {
    const char* name;
    HttpResponse token, list, creds;
    SourceResult::Kind want;
    const char* note;
  } cases[] = {
      {"token refused", {403, {}, ""}, {}, {}, SourceResult::Skipped, "answered HTTP 403"},
      {"no role", {200, {}, "t"}, {404, {}, ""}, {}, SourceResult::Skipped, "answered HTTP 404"},
      {"bad role name", {200, {}, "t"}, {200, {}, "../x"}, {}, SourceResult::Failed,
       "malformed role name"},
      {"failure code", {200, {}, "t"}, {200, {}, "r"},
       {200, {}, R"({"Code":"Expired","AccessKeyId":"a","SecretAccessKey":"b"})"},
       SourceResult::Failed, "response code is \"Expired\""},
      {"not JSON", {200, {}, "t"}, {200, {}, "r"}, {200, {}, "<html>"}, SourceResult::Failed,
       "not a JSON object"},
      {"token with a line break", {200, {}, "a\nb"}, {}, {}, SourceResult::Skipped,
       "malformed session token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttp http;
    const std::string base = "http://127.0.0.1:7";
    http.answers["PUT " + base + "/latest/api/token"] = c.token;
    http.answers["GET " + base + "/latest/meta-data/iam/security-credentials/"] = c.list;
    // Registered for role "r" only, so "../x" has no answer here and must be rejected by its form.
    http.answers["GET " + base + "/latest/meta-data/iam/security-credentials/r"] = c.creds;
    ChainContext ctx;
    ctx.Env = MapEnv({{"AWS_EC2_METADATA_SERVICE_ENDPOINT", base}});
    ctx.Http = http.Send();
    Credentials got;
    const auto r = InstanceCredentials(ctx, got);
    EXPECT_EQ(r.What, c.want);
    EXPECT_NE(r.Note.find(c.note), std::string::npos) << r.Note;
  }
}

// Checks where the container request goes and which token it carries: the relative URI wins over
// the full one, and the token file over the token variable.
TEST(CredentialChain, ContainerRequest) {
  TempDir dir;
  // The file ends in a line break while the expected header is "file-token", so the value must be
  // trimmed. `dir` has to live until the loop is done.
  const std::string token_file = dir.Write("token", "file-token\n");
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    const char* want_url;
    const char* want_auth;  // "" for no Authorization header
  } cases[] = {
      {"relative URI goes to the container agent address",
       {{"AWS_CONTAINER_CREDENTIALS_RELATIVE_URI", "/v2/creds"},
        {"AWS_CONTAINER_CREDENTIALS_FULL_URI", "http://127.0.0.1:9/x"}},
       "http://169.254.170.2/v2/creds", ""},
      {"full URI with token",
       {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "http://localhost:9/x"},
        {"AWS_CONTAINER_AUTHORIZATION_TOKEN", "env-token"}},
       "http://localhost:9/x", "env-token"},
      {"token file wins",
       {{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "https://creds.example/x"},
        {"AWS_CONTAINER_AUTHORIZATION_TOKEN", "env-token"},
        {"AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE", token_file}},
       "https://creds.example/x", "file-token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttp http;  // answers nothing: only the request is looked at
    ChainContext ctx;
    ctx.Env = MapEnv(c.env);
    ctx.Http = http.Send();
    Credentials got;
    // Failure is the expected result, since the fake has no answers; the request is recorded all
    // the same.
    EXPECT_EQ(ContainerCredentials(ctx, got).What, SourceResult::Failed);
    // Exactly one request also means that a refused connection isn't retried.
    ASSERT_EQ(http.seen.size(), 1u);
    EXPECT_EQ(http.seen[0].Url, c.want_url);
    // Stays empty when the header is missing, which is what "" in the table stands for.
    std::string auth;
    for (const auto& [k, v] : http.seen[0].Headers) {
      if (k == "Authorization") auth = v;
    }
    EXPECT_EQ(auth, c.want_auth);
  }
  // A token holding a line break is refused before any request.
  FakeHttp http;
  ChainContext ctx;
  ctx.Env = MapEnv({{"AWS_CONTAINER_CREDENTIALS_FULL_URI", "http://127.0.0.1:9/"},
                    {"AWS_CONTAINER_AUTHORIZATION_TOKEN", "a\r\nX-Evil: 1"}});
  ctx.Http = http.Send();
  Credentials got;
  const auto r = ContainerCredentials(ctx, got);
  EXPECT_EQ(r.What, SourceResult::Failed);
  // The note must not quote the refused token, not even in part.
  EXPECT_EQ(r.Note.find("X-Evil"), std::string::npos);
  EXPECT_TRUE(http.seen.empty());
}

// Fractions of a second are dropped and "+00:00" equals "Z". A space for the "T", month 13, a
// missing zone and empty text are refused.
TEST(CredentialsJson, Expiration) {
  const struct {
    const char* text;
    bool ok;
    std::time_t want;
  } cases[] = {
      {"2026-12-15T13:00:00Z", true, 1797339600},
      {"2026-12-15T13:00:00.123Z", true, 1797339600},
      {"2026-12-15T13:00:00+00:00", true, 1797339600},
      {"1970-01-01T00:00:00Z", true, 0},
      {"2026-12-15 13:00:00Z", false, 0},
      {"2026-13-15T13:00:00Z", false, 0},
      {"2026-12-15T13:00:00", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    // Starts at -1 so that the epoch case, whose right answer is 0, proves the value was written.
    std::time_t got = -1;
    EXPECT_EQ(ParseIso8601Utc(c.text, got), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
}

}  // namespace
}  // namespace ov::config::ssm
