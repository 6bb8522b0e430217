/*
 * Tests the JSON conversions alone, with tables of input and expected result and neither client
 * nor transport. Request bodies are compared as exact text, answers field by field after parsing.
 * For successful answers the tables draw the line between members that are absent, null or empty,
 * which are accepted, and those of a wrong type, which are not.
 */
#include "config/ssm/ssm_protocol.h"

#include <gtest/gtest.h>

namespace ov::config::ssm {
namespace {

// A lone byte 0xFF is not valid UTF-8 and comes out as EF BF BD, the replacement character, while
// quote, backslash and newline come out escaped.
TEST(SsmProtocol, RequestBody) {
  const struct {
    GetParametersByPathRequest req;
    const char* want;
  } cases[] = {
      {{"/app/", true, std::nullopt}, R"({"Path":"/app/","WithDecryption":true})"},
      {{"/app/", true, std::string("tok")},
       R"({"NextToken":"tok","Path":"/app/","WithDecryption":true})"},
      {{"/", true, std::string("")}, R"({"Path":"/","WithDecryption":true})"},
      {{"/q\"\\\n/", true, std::nullopt}, R"({"Path":"/q\"\\\n/","WithDecryption":true})"},
      {{"/\xff/", true, std::nullopt}, "{\"Path\":\"/\xEF\xBF\xBD/\",\"WithDecryption\":true}"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildGetParametersByPathBody(c.req), c.want);
}

TEST(SsmProtocol, ResponseParsing) {
  using P = std::optional<Parameter>;
  const struct {
    const char* body;
    bool ok;
    // nullopt stands for a null entry, Parameter{} for an empty object; the parser has to keep the
    // two apart.
    std::vector<P> params;
    std::optional<std::string> next;
  } cases[] = {
      {"{}", true, {}, std::nullopt},
      {R"({"Parameters":null,"NextToken":null})", true, {}, std::nullopt},
      {R"({"Parameters":[{"Name":"/a/x","Value":"1","Type":"String","Version":3}],
           "NextToken":"n"})",
       true, {Parameter{"/a/x", "1"}}, "n"},
      {R"({"Parameters":[null,{},{"Name":null,"Value":"v"},{"Name":"/a/y"}]})", true,
       {std::nullopt, Parameter{}, Parameter{std::nullopt, "v"}, Parameter{"/a/y", std::nullopt}},
       std::nullopt},
      {R"({"Parameters":[],"NextToken":""})", true, {}, ""},
      {"", false, {}, std::nullopt},
      {"[]", false, {}, std::nullopt},
      {R"({"Parameters":{}})", false, {}, std::nullopt},
      {R"({"Parameters":[1]})", false, {}, std::nullopt},
      {R"({"Parameters":[{"Name":5}]})", false, {}, std::nullopt},
      {R"({"NextToken":true})", false, {}, std::nullopt},
      {R"({"Parameters":[]} trailing)", false, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    GetParametersByPathResponse out;
    std::string err;
    // Stops the test on a wrong outcome, because the field checks below mean nothing then.
    ASSERT_EQ(ParseGetParametersByPathResponse(c.body, out, err), c.ok) << err;
    if (!c.ok) {
      EXPECT_FALSE(err.empty());
      continue;
    }
    ASSERT_EQ(out.Parameters.size(), c.params.size());
    for (std::size_t i = 0; i < c.params.size(); ++i) {
      ASSERT_EQ(out.Parameters[i].has_value(), c.params[i].has_value()) << i;
      // Both sides are known to be absent here, and reading through an empty optional would be
      // undefined.
      if (!c.params[i]) continue;
      EXPECT_EQ(out.Parameters[i]->Name, c.params[i]->Name) << i;
      EXPECT_EQ(out.Parameters[i]->Value, c.params[i]->Value) << i;
    }
    EXPECT_EQ(out.NextToken, c.next);
  }
}

// The errortype header counts only when the body gives no type, as in the "not json" case, whose
// message stays empty. Line breaks turn into "?", so "A\nB" is expected as "A?B".
TEST(SsmProtocol, ServiceErrors) {
  const struct {
    std::map<std::string, std::string> headers;
    const char* body;
    const char* type;
    const char* message;
  } cases[] = {
      {{}, R"({"__type":"AccessDeniedException","message":"User: x is not authorized"})",
       "AccessDeniedException", "User: x is not authorized"},
      {{}, R"({"__type":"com.amazonaws.ssm#ThrottlingException","Message":"Rate exceeded"})",
       "ThrottlingException", "Rate exceeded"},
      {{{"x-amzn-errortype", "ValidationException:http://internal.amazon.com/"}},
       "not json", "ValidationException", ""},
      {{}, R"({"__type":"A\nB","message":"line1\nline2"})", "A?B", "line1?line2"},
      {{}, "", "", ""},
  };
  for (const auto& c : cases) {
    // No secrets are passed here; redaction is exercised by the signature mismatch case of the
    // client tests.
    const auto e = ParseServiceError(c.headers, c.body);
    EXPECT_EQ(e.Type, c.type) << c.body;
    EXPECT_EQ(e.Message, c.message) << c.body;
  }
  EXPECT_EQ(ParseServiceError({{"x-amzn-requestid", "r-1"}}, "{}").RequestId, "r-1");
}

// Either a listed status or a listed type is enough: 429 passes with no type, 400 only with a
// throttling type. 501 is refused although it is a server error.
TEST(SsmProtocol, Retryable) {
  EXPECT_TRUE(IsRetryableError(400, "ThrottlingException"));
  EXPECT_TRUE(IsRetryableError(429, ""));
  for (long s : {500L, 502L, 503L, 504L}) EXPECT_TRUE(IsRetryableError(s, "")) << s;
  EXPECT_FALSE(IsRetryableError(400, "AccessDeniedException"));
  EXPECT_FALSE(IsRetryableError(400, "ValidationException"));
  EXPECT_FALSE(IsRetryableError(403, "InvalidSignatureException"));
  EXPECT_FALSE(IsRetryableError(501, ""));
}

}  // namespace
}  // namespace ov::config::ssm
