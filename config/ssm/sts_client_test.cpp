/*
 * Checks the STS client without a network: first the XML readers and body builders alone, then
 * whole calls through a ChainContext whose transport is a Script. Script plays back one canned
 * answer per attempt and records what was sent, so the tests can look at headers, count attempts
 * and show that refused input sends nothing. Environment, region and, where it matters, clock and
 * sleep are set on the context too, which keeps dates fixed and retries instant.
 */
#include "config/ssm/sts_client.h"

#include <gtest/gtest.h>

#include "config/ssm/test_env.h"

namespace ov::config::ssm {
namespace {

using testing::MapEnv;

// Shared by the parser tests and the call tests as the good answer. It carries the xmlns attribute
// and sibling elements that the parser has to pass over.
constexpr const char* kAssumeRoleAnswer =
    R"(<AssumeRoleResponse xmlns="https://sts.amazonaws.com/doc/2011-06-15/">
  <AssumeRoleResult>
    <AssumedRoleUser><Arn>arn:aws:sts::1:assumed-role/r/s</Arn></AssumedRoleUser>
    <Credentials>
      <AccessKeyId>ASIAROLE</AccessKeyId>
      <SecretAccessKey>role-secret</SecretAccessKey>
      <SessionToken>role-token</SessionToken>
      <Expiration>2026-12-15T13:00:00Z</Expiration>
    </Credentials>
  </AssumeRoleResult>
  <ResponseMetadata><RequestId>r-1</RequestId></ResponseMetadata>
</AssumeRoleResponse>)";

TEST(StsXml, Credentials) {
  Credentials c;
  std::string err;
  ASSERT_TRUE(ParseStsCredentials(kAssumeRoleAnswer, "AssumeRole", c, err)) << err;
  EXPECT_EQ(c.AccessKeyId, "ASIAROLE");
  EXPECT_EQ(c.SecretAccessKey, "role-secret");
  EXPECT_EQ(c.SessionToken, "role-token");
  ASSERT_TRUE(c.Expiration);
  // 1797339600 is 2026-12-15T13:00:00Z in seconds since the epoch, the Expiration of the answer
  // above.
  EXPECT_EQ(*c.Expiration, 1797339600);

  const std::string web =
      "<AssumeRoleWithWebIdentityResponse><AssumeRoleWithWebIdentityResult><Credentials>"
      "<AccessKeyId>W</AccessKeyId><SecretAccessKey>s</SecretAccessKey>"
      "<SessionToken>t</SessionToken></Credentials></AssumeRoleWithWebIdentityResult>"
      "</AssumeRoleWithWebIdentityResponse>";
  // `c` still holds the first answer, with its Expiration. This answer has none, so the check
  // below also shows that the old value is replaced and not merged.
  ASSERT_TRUE(ParseStsCredentials(web, "AssumeRoleWithWebIdentity", c, err)) << err;
  EXPECT_EQ(c.AccessKeyId, "W");
  EXPECT_FALSE(c.Expiration);

  // `err` is a part of the expected message, not the whole. An empty one marks a row where the
  // parser may accept or refuse the document, and only the resulting key is checked.
  const struct {
    const char* name;
    std::string xml;
    const char* action;
    const char* err;
  } bad[] = {
      {"answer of the other operation", kAssumeRoleAnswer, "AssumeRoleWithWebIdentity",
       "no AssumeRoleWithWebIdentityResponse/AssumeRoleWithWebIdentityResult/Credentials"},
      {"not XML", "{\"json\": 1}", "AssumeRole", "not well-formed XML"},
      {"truncated", std::string(kAssumeRoleAnswer).substr(0, 200), "AssumeRole",
       "not well-formed XML"},
      {"empty", "", "AssumeRole", "not well-formed XML"},
      {"no session token",
       "<AssumeRoleResponse><AssumeRoleResult><Credentials><AccessKeyId>A</AccessKeyId>"
       "<SecretAccessKey>s</SecretAccessKey></Credentials></AssumeRoleResult></AssumeRoleResponse>",
       "AssumeRole", "lack AccessKeyId, SecretAccessKey or SessionToken"},
      {"bad expiration",
       "<AssumeRoleResponse><AssumeRoleResult><Credentials><AccessKeyId>A</AccessKeyId>"
       "<SecretAccessKey>s</SecretAccessKey><SessionToken>t</SessionToken>"
       "<Expiration>tomorrow</Expiration></Credentials></AssumeRoleResult></AssumeRoleResponse>",
       "AssumeRole", "Expiration \"tomorrow\""},
      // An entity declared in a DOCTYPE is never expanded into a key.
      {"entity from a doctype",
       "<!DOCTYPE x [<!ENTITY k SYSTEM \"file:///etc/passwd\">]><AssumeRoleResponse>"
       "<AssumeRoleResult><Credentials><AccessKeyId>&k;</AccessKeyId><SecretAccessKey>s"
       "</SecretAccessKey><SessionToken>t</SessionToken></Credentials></AssumeRoleResult>"
       "</AssumeRoleResponse>",
       "AssumeRole", ""},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    Credentials out;
    // `err` is shared by the rows and keeps its last text, so it means something only after a
    // failed parse.
    const bool ok = ParseStsCredentials(b.xml, b.action, out, err);
    if (*b.err) {
      EXPECT_FALSE(ok);
      EXPECT_NE(err.find(b.err), std::string::npos) << err;
    } else if (ok) {
      // The entity points at /etc/passwd, which normally names root, so "root" in the key would
      // mean the file had been read into it.
      EXPECT_EQ(out.AccessKeyId.find("root"), std::string::npos) << out.AccessKeyId;
    }
  }
}

TEST(StsXml, Errors) {
  const StsError e = ParseStsError(
      "<ErrorResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\"><Error>"
      "<Type>Sender</Type><Code>AccessDenied</Code><Message>not allowed</Message></Error>"
      "<RequestId>req-9</RequestId></ErrorResponse>");
  EXPECT_EQ(e.Code, "AccessDenied");
  EXPECT_EQ(e.Message, "not allowed");
  EXPECT_EQ(e.RequestId, "req-9");
  // Four bodies that are no error answer: empty, another root element, cut off in the middle, and
  // plain text. Each must give empty fields and not a failure, since call() then falls back to the
  // HTTP status.
  for (const char* body : {"", "<html>busy</html>", "<ErrorResponse><Error>", "plain"}) {
    const StsError none = ParseStsError(body);
    EXPECT_EQ(none.Code, "") << body;
    EXPECT_EQ(none.Message, "") << body;
  }
}

TEST(StsRequests, Bodies) {
  // The values hold characters that would break a form body if sent raw: a space must become %20,
  // a plus %2B, and the "=" and "&" of the external id %3D and %26, or they would read as further
  // parameters.
  AssumeRoleRequest ar{"arn:aws:iam::123456789012:role/a b+c", "sess/1", "ext=1&x", 3600};
  EXPECT_EQ(
      BuildAssumeRoleBody(ar),
      "Action=AssumeRole&Version=2011-06-15&RoleArn=arn%3Aaws%3Aiam%3A%3A123456789012%3A"
      "role%2Fa%20b%2Bc&RoleSessionName=sess%2F1&ExternalId=ext%3D1%26x&DurationSeconds=3600");
  ar.ExternalId.reset();
  ar.DurationSeconds.reset();
  // The names themselves must be gone, not just their values.
  EXPECT_EQ(BuildAssumeRoleBody(ar).find("ExternalId"), std::string::npos);
  EXPECT_EQ(BuildAssumeRoleBody(ar).find("DurationSeconds"), std::string::npos);
  // Dots, hyphens and underscores of a token stay as they are; the trailing "=" becomes %3D.
  EXPECT_EQ(BuildWebIdentityBody({"arn:r", "s", "eyJ.a-b_c.d="}),
            "Action=AssumeRoleWithWebIdentity&Version=2011-06-15&RoleArn=arn%3Ar&"
            "RoleSessionName=s&WebIdentityToken=eyJ.a-b_c.d%3D");
}

// Sends to a table of canned answers, one per attempt, and keeps the requests.
struct Script {
  // Answer number n serves request number n. A Status of 0 stands for a connection that fails.
  std::vector<HttpResponse> answers;
  std::vector<HttpRequest> seen;
  HttpSend Send() {
    // The function captures `this`, so the Script must outlive every context that holds it and
    // must not be moved meanwhile.
    return [this](const HttpRequest& req, HttpResponse& resp, HttpError& err) {
      // Recorded before the answer is chosen, so refused connections count as attempts and
      // seen.size() - 1 is the index of the current answer.
      seen.push_back(req);
      // Running out of answers also fails to connect, so an empty table means a host that is never
      // reached.
      if (seen.size() > answers.size() || answers[seen.size() - 1].Status == 0) {
        err = {HttpFailure::Connect, "connection refused"};
        return false;
      }
      resp = answers[seen.size() - 1];
      return true;
    };
  }
};

std::string header(const HttpRequest& req, const std::string& name) {
  for (const auto& [k, v] : req.Headers) {
    if (k == name) return v;
  }
  return "<none>";
}

TEST(StsCalls, SignedAndUnsigned) {
  Script http;
  http.answers = {{200, {}, kAssumeRoleAnswer}};
  ChainContext ctx;
  ctx.Env = MapEnv({});
  ctx.Http = http.Send();
  // 1797336000 is 2026-12-15T12:00:00Z, which gives the 20261215 in the credential scope checked
  // below.
  ctx.Now = [] { return std::time_t{1797336000}; };
  ctx.Region = "eu-west-1";
  const Credentials source{"AKIDSOURCE", "source-secret", "source-token", {}, "test"};
  Credentials out;
  std::string err;
  ASSERT_TRUE(StsAssumeRole(ctx, source, {"arn:aws:iam::1:role/r", "s", {}, {}}, out, err)) << err;
  ASSERT_EQ(http.seen.size(), 1u);
  const HttpRequest& req = http.seen[0];
  EXPECT_EQ(req.Method, "POST");
  EXPECT_EQ(req.Url, "https://sts.eu-west-1.amazonaws.com/");
  EXPECT_EQ(header(req, "Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(header(req, "X-Amz-Security-Token"), "source-token");
  // rfind from position 0 matches only at the start, so this is a prefix test. It pins the scope
  // and the list of signed headers, the session token among them, but leaves the signature value
  // open.
  EXPECT_EQ(
      header(req, "Authorization")
          .rfind("AWS4-HMAC-SHA256 Credential=AKIDSOURCE/20261215/eu-west-1/sts/aws4_request, "
                 "SignedHeaders=content-type;host;x-amz-date;x-amz-security-token, Signature=",
                 0),
      0u)
      << header(req, "Authorization");

  // The web identity exchange carries no signature and no token header.
  const std::string web_answer =
      "<AssumeRoleWithWebIdentityResponse><AssumeRoleWithWebIdentityResult><Credentials>"
      "<AccessKeyId>W</AccessKeyId><SecretAccessKey>s</SecretAccessKey>"
      "<SessionToken>t</SessionToken></Credentials></AssumeRoleWithWebIdentityResult>"
      "</AssumeRoleWithWebIdentityResponse>";
  // The old request has to go, because Script picks its answer by the number of requests seen;
  // with it still there, the next call would look for a second answer.
  http.seen.clear();
  http.answers = {{200, {}, web_answer}};
  ASSERT_TRUE(StsAssumeRoleWithWebIdentity(ctx, {"arn:r", "s", "jwt"}, out, err)) << err;
  ASSERT_EQ(http.seen.size(), 1u);
  EXPECT_EQ(header(http.seen[0], "Authorization"), "<none>");
  EXPECT_EQ(header(http.seen[0], "X-Amz-Security-Token"), "<none>");
  EXPECT_EQ(header(http.seen[0], "X-Amz-Date"), "<none>");
  EXPECT_EQ(out.AccessKeyId, "W");
}

TEST(StsCalls, RetriesAndFailures) {
  const std::string denied =
      "<ErrorResponse><Error><Code>AccessDenied</Code><Message>no</Message></Error>"
      "<RequestId>q</RequestId></ErrorResponse>";
  const std::string throttled =
      "<ErrorResponse><Error><Code>Throttling</Code><Message>slow down</Message></Error>"
      "</ErrorResponse>";
  // `attempts` is the number of requests expected, and `err` a part of the message, looked at only
  // in rows that fail. The throttled row uses status 400, so its retry depends on the error code
  // alone.
  const struct {
    const char* name;
    std::vector<HttpResponse> answers;
    bool ok;
    std::size_t attempts;
    const char* err;
  } cases[] = {
      {"denied is not retried",
       {{403, {}, denied}},
       false,
       1,
       "sts AssumeRole for role \"arn:r\": AccessDenied: no (status code 403, request id q)"},
      {"throttled then served", {{400, {}, throttled}, {200, {}, kAssumeRoleAnswer}}, true, 2, ""},
      {"unreachable then served", {{0, {}, ""}, {200, {}, kAssumeRoleAnswer}}, true, 2, ""},
      {"5xx three times",
       {{503, {}, "busy"}, {503, {}, "busy"}, {503, {}, "busy"}},
       false,
       3,
       "HTTP 503 (status code 503)"},
      {"unreachable", {}, false, 3, "request to https://sts.us-east-2.amazonaws.com failed"},
      {"garbage with 200", {{200, {}, "<html/>"}}, false, 1, "malformed answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script http;
    http.answers = c.answers;
    std::vector<long> waits;
    ChainContext ctx;
    ctx.Env = MapEnv({});
    ctx.Http = http.Send();
    // Records the wait instead of sleeping, so the retry rows take no real time.
    ctx.Sleep = [&](long ms) { waits.push_back(ms); };
    ctx.Region = "us-east-2";
    Credentials out;
    std::string err;
    EXPECT_EQ(StsAssumeRole(ctx, {"A", "secret-x", "", {}, ""}, {"arn:r", "s", {}, {}}, out, err),
              c.ok);
    EXPECT_EQ(http.seen.size(), c.attempts);
    // One wait falls between two attempts and none after the last: three attempts give two waits.
    EXPECT_EQ(waits.size(), c.attempts - 1);
    if (!c.ok) {
      EXPECT_NE(err.find(c.err), std::string::npos) << err;
      // The secret key must not show up in an error text, whatever the failure.
      EXPECT_EQ(err.find("secret-x"), std::string::npos);
    }
  }
  // A control byte in the source credentials is refused before any request.
  {
    Script http;
    ChainContext ctx;
    ctx.Env = MapEnv({});
    ctx.Http = http.Send();
    ctx.Region = "us-east-2";
    Credentials out;
    std::string err;
    EXPECT_FALSE(StsAssumeRole(ctx, {"A", "s", "tok\r\nX-Evil: 1", {}, "profile \"p\""},
                               {"arn:r", "s", {}, {}}, out, err));
    EXPECT_NE(err.find("source credentials from profile \"p\" hold a control character"),
              std::string::npos)
        << err;
    // The message names where the credentials came from, but must not repeat the refused bytes.
    EXPECT_EQ(err.find("X-Evil"), std::string::npos) << err;
    EXPECT_TRUE(http.seen.empty());
  }
  // Without a region there is no endpoint to call.
  Script http;
  // Region is left empty on purpose. The unsigned call is used here, which shows that the region
  // check does not depend on a signer.
  ChainContext ctx;
  ctx.Env = MapEnv({});
  ctx.Http = http.Send();
  Credentials out;
  std::string err;
  EXPECT_FALSE(StsAssumeRoleWithWebIdentity(ctx, {"arn:r", "s", "jwt"}, out, err));
  EXPECT_NE(err.find("no AWS region"), std::string::npos) << err;
  EXPECT_TRUE(http.seen.empty());
}

}  // namespace
}  // namespace ov::config::ssm
