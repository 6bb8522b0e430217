/*
 * Checks ParseIni against a table of inputs, comparing the whole parsed file with the expected
 * one, so a surplus section or key fails as much as a missing one.
 */
#include "config/ssm/ini_file.h"

#include <gtest/gtest.h>

namespace ov::config::ssm {
namespace {

// A row is a name, the input text and the full expected result. A parent key with an empty value
// is expected in the result itself, next to its nested keys, and a section whose lines were all
// dropped still appears, with an empty map.
TEST(ParseIni, Forms) {
  const struct {
    const char* name;
    const char* text;
    IniFile want;
  } cases[] = {
      {"empty", "", {}},
      {"keys before any section are ignored", "a=1\n[s]\nb = 2\n", {{"s", {{"b", "2"}}}}},
      {"blanks trimmed, keys lower-cased, values kept",
       "[ dev ]\r\n  AWS_Access_Key_ID =  AKID \r\nregion=eu-west-1\n",
       {{"dev", {{"aws_access_key_id", "AKID"}, {"region", "eu-west-1"}}}}},
      {"comments and junk lines",
       "# top\n[s]\n; c\n# region = no\njunk line\nk = v # not a comment\n",
       {{"s", {{"k", "v # not a comment"}}}}},
      {"value may hold '='", "[s]\ntoken = ab==cd=\n", {{"s", {{"token", "ab==cd="}}}}},
      {"nested block is not top level",
       "[profile p]\ns3 =\n  region = wrong\n  max = 1\nregion = right\n",
       {{"profile p", {{"s3", ""}, {"s3.region", "wrong"}, {"s3.max", "1"}, {"region", "right"}}}}},
      {"nested keys per parent, junk inside the block skipped",
       "[services s]\nssm =\n  Endpoint_URL = http://a\n  junk\nsts =\n\tendpoint_url=http://b\n"
       "  # comment\n",
       {{"services s", {{"ssm", ""}, {"ssm.endpoint_url", "http://a"}, {"sts", ""},
                        {"sts.endpoint_url", "http://b"}}}}},
      {"indented line after a key with a value is a top-level key",
       "[s]\na = 1\n  b = 2\n", {{"s", {{"a", "1"}, {"b", "2"}}}}},
      {"repeated section merges, later wins",
       "[s]\na = 1\nb = 1\n[t]\nc=3\n[s]\nb = 2\n",
       {{"s", {{"a", "1"}, {"b", "2"}}}, {"t", {{"c", "3"}}}}},
      {"unclosed header drops keys until next section",
       "[s\na = 1\n[t]\nb=2", {{"t", {{"b", "2"}}}}},
      {"empty key ignored", "[s]\n= v\n", {{"s", {}}}},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ carries on after a mismatch, so later rows still run; the name tells which one
    // failed.
    EXPECT_EQ(ParseIni(c.text), c.want) << c.name;
  }
}

}  // namespace
}  // namespace ov::config::ssm
