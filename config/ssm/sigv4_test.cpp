/*
 * Checks the signer against known signatures, then its helpers and the digests beneath it one by
 * one. The table test feeds whole requests through SignV4 and compares only the final signature,
 * which changes if any earlier step is wrong. The smaller tests cover what helps to locate such a
 * failure: the Authorization text, query encoding, UTC dates, SHA-256 and HMAC.
 */
#include "config/ssm/sigv4.h"

#include <gtest/gtest.h>

#include "config/ssm/crypto.h"

namespace ov::config::ssm {
namespace {

// Expected signatures were computed with botocore's SigV4 signer by
// tests/ssm/botocore_sigv4.py (the first cases use the example keys, date,
// region and service of the AWS Signature Version 4 test suite, and match
// the suite's published signatures).
struct SignCase {
  const char* name;
  const char* method;
  const char* query;  // canonical query
  HeaderList headers;
  const char* payload;
  const char* token;
  const char* region;
  const char* service;
  std::time_t time;
  const char* signature;
};

// Seconds since the Unix epoch; the name spells the same instant in UTC. The X-Amz-Date header of
// a row repeats it as text, and the two must agree.
constexpr std::time_t k20150830T123600Z = 1440938160;
constexpr std::time_t k20261215T115500Z = 1797335700;
// The last second of a UTC day, so a date taken in a time zone ahead of UTC would fall on the next
// day and change the credential scope.
constexpr std::time_t k20261215T235959Z = 1797379199;

// Holds "/", "+" and "=", which go into the canonical headers as they are, because header values
// are not percent-encoded.
const char* kStsToken =
    "AQoDYXdzEPT//////////wEXAMPLEtc764bNrC9SAPBSM22wDOk4x4HIZ8j4FZTwdQWLWsKWH"
    "GBuFqwAeMicRXmxfpSPfIeoIYRqTflfKD8YUuwthAx7mSEI/qkPpKPi/kMcGdQrmGdeehM4IC1"
    "NtBmUpp2wUE8phUZampKsburEDy0KPkyQDYwT7WZ0wq5VSXDvp75YU9HFvlRd8Tx6q6fE8YQcH"
    "NVXAkiY9q6d+xo0rKwT38xVqr7ZD0u0iPPkUL64lIZbqBAz+scqKmlzm8FDrypNC9Yjc8fPOLn"
    "9FX9KSYvKTr4rvx3iSIlTJabIQwj2ICCR/oLxBA==";

TEST(SigV4, MatchesReferenceSignatures) {
  // The rows vary one thing at a time: query, blanks in header values, method, body, token header
  // and a host with a port. Blanks are squeezed inside quotes too, so "a   b   c" is signed as "a
  // b c".
  const SignCase cases[] = {
      {"get-vanilla", "GET", "",
       {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}},
       "", "", "us-east-1", "service", k20150830T123600Z,
       "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {"get-vanilla-query-order-key-case", "GET",
       "Param1=value1&Param2=value2",
       {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}},
       "", "", "us-east-1", "service", k20150830T123600Z,
       "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
      {"get-header-value-trim", "GET", "",
       {{"Host", "example.amazonaws.com"},
        {"My-Header1", " value1"},
        {"My-Header2", " \"a   b   c\""},
        {"X-Amz-Date", "20150830T123600Z"}},
       "", "", "us-east-1", "service", k20150830T123600Z,
       "acc3ed3afb60bb290fc8d2dd0098b9911fcaa05412b367055dee359757a9c736"},
      {"post-vanilla", "POST", "",
       {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}},
       "", "", "us-east-1", "service", k20150830T123600Z,
       "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
      {"post-x-www-form-urlencoded", "POST", "",
       {{"Content-Type", "application/x-www-form-urlencoded"},
        {"Host", "example.amazonaws.com"},
        {"X-Amz-Date", "20150830T123600Z"}},
       "Param1=value1", "", "us-east-1", "service", k20150830T123600Z,
       "ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a"},
      {"post-sts-header-after", "POST", "",
       {{"Host", "example.amazonaws.com"},
        {"X-Amz-Date", "20150830T123600Z"},
        {"X-Amz-Security-Token", kStsToken}},
       "", "", "us-east-1", "service", k20150830T123600Z,
       "85d96828115b5dc0cfc3bd16ad9e210dd772bbebba041836c64533a82be05ead"},
      {"ssm-get-parameters-by-path", "POST", "",
       {{"Content-Type", "application/x-amz-json-1.1"},
        {"Host", "ssm.eu-west-1.amazonaws.com"},
        {"X-Amz-Date", "20261215T115500Z"},
        {"X-Amz-Target", "AmazonSSM.GetParametersByPath"}},
       "{\"Path\":\"/app/tool/\",\"WithDecryption\":true}", "", "eu-west-1",
       "ssm", k20261215T115500Z,
       "6075bc6ef9adeba74a4f3ab87d833641e705cd01e6f0e0a573cea8f8f62c77f2"},
      {"ssm-with-token-and-port", "POST", "",
       {{"Content-Type", "application/x-amz-json-1.1"},
        {"Host", "127.0.0.1:8443"},
        {"X-Amz-Date", "20261215T235959Z"},
        {"X-Amz-Security-Token", "session/token+with=odd chars"},
        {"X-Amz-Target", "AmazonSSM.GetParametersByPath"}},
       "{\"NextToken\":\"abc==\",\"Path\":\"/\",\"WithDecryption\":true}", "",
       "ap-southeast-2", "ssm", k20261215T235959Z,
       "964409c4f30be3d67ca1d4dee1c608795080c965fefcc46cd2f2f877fa288300"},
  };
  // The session token stays empty because SignV4 does not add a token header by itself. Rows that
  // need one list X-Amz-Security-Token among their headers.
  const Credentials creds{"AKIDEXAMPLE",
                          "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "", {}, ""};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // CanonicalUri keeps its default "/", which suits each row.
    SigningRequest req;
    req.Method = c.method;
    req.CanonicalQuery = c.query;
    req.Headers = c.headers;
    req.Payload = c.payload;
    const auto r = SignV4(req, creds, {c.region, c.service, c.time});
    // Two differing digests say nothing about the cause, so a failure prints the canonical request
    // for comparison.
    EXPECT_EQ(r.Signature, c.signature) << r.CanonicalRequest;
  }
}

// Pins the exact text of the header, including the ", " separators and the order of its three
// parts.
TEST(SigV4, AuthorizationHeaderNamesScopeAndSignedHeaders) {
  SigningRequest req;
  req.Method = "POST";
  // The headers are given unsorted and in mixed case, so the expected list proves both
  // lower-casing and sorting.
  req.Headers = {{"X-Amz-Target", "t"}, {"Host", "h"}, {"X-Amz-Date", "d"}};
  const Credentials creds{"AKID", "secret", "", {}, ""};
  const auto r = SignV4(req, creds, {"eu-central-1", "ssm", k20261215T115500Z});
  EXPECT_EQ(r.SignedHeaders, "host;x-amz-date;x-amz-target");
  // The scope date 20261215 comes from the time argument; the X-Amz-Date value "d" is signed but
  // never parsed.
  EXPECT_EQ(r.Authorization,
            "AWS4-HMAC-SHA256 Credential=AKID/20261215/eu-central-1/ssm/"
            "aws4_request, SignedHeaders=host;x-amz-date;x-amz-target, "
            "Signature=" + r.Signature);
  // The secret may enter through the HMAC key only and must not show up in the text that is sent.
  EXPECT_EQ(r.Authorization.find("secret"), std::string::npos);
}

TEST(SigV4, CanonicalQueryEncodesAndSorts) {
  // The rows cover no parameters at all, equal names ordered by value, a space as "%20" and not
  // "+", and a two-byte UTF-8 letter encoded byte by byte. An empty value still keeps its "=".
  const struct {
    std::vector<std::pair<std::string, std::string>> params;
    const char* want;
  } cases[] = {
      {{}, ""},
      {{{"b", "2"}, {"a", "1"}}, "a=1&b=2"},
      {{{"a", "2"}, {"a", "1"}}, "a=1&a=2"},
      {{{"k y", "a/b+c=d~_-."}}, "k%20y=a%2Fb%2Bc%3Dd~_-."},
      {{{"\xC3\xA9", ""}}, "%C3%A9="},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalQueryString(c.params), c.want);
}

TEST(SigV4, AmzDateIsUtc) {
  // Time zero would show a different hour, or even 1969, if local time were used in a zone away
  // from UTC.
  EXPECT_EQ(AmzDate(0), "19700101T000000Z");
  EXPECT_EQ(AmzDate(k20150830T123600Z), "20150830T123600Z");
  EXPECT_EQ(AmzDate(k20261215T235959Z), "20261215T235959Z");
}

TEST(Crypto, KnownDigests) {
  // The digest of empty input matters in practice: it is the payload hash of any request without a
  // body.
  EXPECT_EQ(Sha256Hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231 test case 2.
  EXPECT_EQ(HexEncode(HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

}  // namespace
}  // namespace ov::config::ssm
