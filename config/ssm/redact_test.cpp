/*
 * Checks Redact in both directions: secrets must go, and the text around them must stay readable.
 * One test compares a long service answer as a whole, where header, parameter and secret matches
 * overlap. The other runs short texts through the same call, each aimed at one rule or boundary.
 */
#include "config/ssm/redact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::config::ssm {
namespace {

// Both values are longer than 16 bytes, so they are taken out wherever they occur, even next to a
// letter or digit.
constexpr char kSecret[] = "wJzxyQAywICNO/U9FHUOY/kMbKbrSXvNTQZBBNUHM";
constexpr char kToken[] = "IQoJb3JpZ2luX2VjEJr//////////wEaCXVzLWVhc3QtMSJGMEQCIB+token==";

// A signature-mismatch answer as the service words it, with a request quoted
// back that carries every kind of secret.
TEST(Redact, ServiceAnswerQuotingTheRequest) {
  // The list of signed header names must survive, as x-amz-security-token is followed there by ';'
  // and not by ':' or '='. In the URL the same name is followed by '=', so the header rule removes
  // the encoded token up to the line end, whether or not the encoded secret is matched too.
  const std::string message =
      std::string("The request signature we calculated does not match the signature you "
                  "provided. Check your AWS Secret Access Key and signing method.\n\n"
                  "The Canonical String for this request should have been\n'POST\n/\n\n"
                  "content-type:application/x-amz-json-1.1\nhost:ssm.eu-west-1.amazonaws.com\n"
                  "x-amz-date:20261215T120000Z\nx-amz-security-token:") +
      kToken +
      "\nx-amz-target:AmazonSSM.GetParametersByPath\n\n"
      "content-type;host;x-amz-date;x-amz-security-token;x-amz-target\n"
      "3f1c0e5a'\n\nThe String-to-Sign should have been\n'AWS4-HMAC-SHA256\n"
      "20261215T120000Z\n20261215/eu-west-1/ssm/aws4_request\nab12'\n"
      "Authorization: AWS4-HMAC-SHA256 Credential=ASIAEXAMPLE/20261215/eu-west-1/ssm/"
      "aws4_request, SignedHeaders=host, Signature=0123abcd\n"
      "url: https://h/?X-Amz-Credential=ASIAEXAMPLE%2F20261215&X-Amz-Signature=feed&"
      "X-Amz-Security-Token=" +
      "IQoJb3JpZ2luX2VjEJr%2F%2F%2F%2F%2F%2F%2F%2F%2F%2FwEaCXVzLWVhc3QtMSJGMEQCIB%2Btoken%3D%3D" +
      "\nthe key was " + kSecret + ", the token " + kToken + ".";
  const std::string got = Redact(message, {kSecret, kToken});

  // Looking for single pieces first makes a failure name what leaked. "aws4_request," with its
  // comma occurs only in the Authorization line; the scope in the string to sign has no comma and
  // stays. The access key id goes here because it is part of a Credential= value.
  for (const char* gone : {kSecret, kToken, "0123abcd", "feed", "IQoJb3JpZ2lu", "aws4_request,",
                           "ASIAEXAMPLE%2F"}) {
    EXPECT_EQ(got.find(gone), std::string::npos) << gone << " in\n" << got;
  }
  const std::string want =
      "The request signature we calculated does not match the signature you "
      "provided. Check your AWS Secret Access Key and signing method.\n\n"
      "The Canonical String for this request should have been\n'POST\n/\n\n"
      "content-type:application/x-amz-json-1.1\nhost:ssm.eu-west-1.amazonaws.com\n"
      "x-amz-date:20261215T120000Z\nx-amz-security-token:<redacted>"
      "\nx-amz-target:AmazonSSM.GetParametersByPath\n\n"
      "content-type;host;x-amz-date;x-amz-security-token;x-amz-target\n"
      "3f1c0e5a'\n\nThe String-to-Sign should have been\n'AWS4-HMAC-SHA256\n"
      "20261215T120000Z\n20261215/eu-west-1/ssm/aws4_request\nab12'\n"
      "Authorization: <redacted>\n"
      "url: https://h/?X-Amz-Credential=<redacted>&X-Amz-Signature=<redacted>&"
      "X-Amz-Security-Token=<redacted>\n"
      "the key was <redacted>, the token <redacted>.";
  // The whole comparison also catches too much being removed, which the searches above cannot see.
  EXPECT_EQ(got, want);
}

// The length limit decides several rows. "long-secret-1234" has exactly 16 bytes, so both
// adjoining copies match, and their touching spans 2-18 and 18-34 become one marker. "s3cr3t" has
// 6, so in "s3cr3ts3cr3t" each copy borders a letter or digit and both stay. "/+=" is short too,
// but goes even between letters, because its own edge bytes are not letters or digits.
TEST(Redact, Cases) {
  struct Case {
    std::string text;
    std::vector<std::string_view> secrets;
    std::string want;
  };
  // An empty value gives no marker, as in "signature= ,credential=". A quoted header loses the
  // rest of its line, closing brace included. "a/b%2Bc" stays because only the plain and the fully
  // encoded forms are searched for. In the last row "credential=signature=y" yields two nested
  // spans, which merge into one marker.
  const std::vector<Case> cases = {
      {"nothing secret here", {"s3cr3t"}, "nothing secret here"},
      {"", {"s3cr3t"}, ""},
      {"empty secrets change nothing", {"", ""}, "empty secrets change nothing"},
      {"User is not authorized to perform: ssm:GetParametersByPath", {},
       "User is not authorized to perform: ssm:GetParametersByPath"},
      {"X-Amz-Security-Token : tok\r\nnext", {}, "X-Amz-Security-Token : <redacted>\r\nnext"},
      {"{'authorization': 'AWS4 x', 'host': 'h'}", {}, "{'authorization': <redacted>"},
      {"signature= ,credential=", {}, "signature= ,credential="},
      {"a long-secret-1234long-secret-1234 b", {"long-secret-1234"}, "a <redacted> b"},
      {"overlap long-secret-1234-and-more", {"long-secret-1234", "1234-and-more"},
       "overlap <redacted>"},
      {"UnrecognizedClientException: key x, (x) x.y", {"x"},
       "UnrecognizedClientException: key <redacted>, (<redacted>) <redacted>.y"},
      {"a s3cr3ts3cr3t b s3cr3t", {"s3cr3t"}, "a s3cr3ts3cr3t b <redacted>"},
      {"short /+= secret: a/+=b", {"/+="}, "short <redacted> secret: a<redacted>b"},
      {"x-amz-security-token:tok s3cr3t\nSignature=s3cr3t;", {"s3cr3t"},
       "x-amz-security-token:<redacted>\nSignature=<redacted>;"},
      {"a/b+c in a/b%2Bc or a%2Fb%2Bc", {"a/b+c"}, "<redacted> in a/b%2Bc or <redacted>"},
      // Names repeated inside a value: one span to the end of the value.
      {"Authorization: Authorization: x Authorization:\nauthorization y\nAUTHORIZATION=z", {},
       "Authorization: <redacted>\nauthorization y\nAUTHORIZATION=<redacted>"},
      {"signature=signature=signature=x;Signature=, credential=signature=y", {},
       "signature=<redacted>;Signature=, credential=<redacted>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Redact(c.text, c.secrets), c.want) << c.text;
  }
}

}  // namespace
}  // namespace ov::config::ssm
