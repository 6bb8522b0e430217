/*
 * Checks how the AWS profile, region and endpoint are settled from environment variables and
 * shared files. Each test describes the environment as a MapEnv. Tests that need profile data
 * write files under a TempDir first, point HOME at it and call LoadSharedConfig. The SharedConfig
 * that call fills then goes, with the same environment, to ResolveRegion or
 * ResolveServiceEndpoint, while ResolveEndpoint gets the environment alone. Failure cases match
 * fragments of the error text, mainly the variable, profile or file to blame, so the wording
 * around them can change freely.
 */
#include "config/ssm/shared_config.h"

#include <gtest/gtest.h>

#include "config/ssm/endpoint.h"
#include "config/ssm/region.h"
#include "config/ssm/test_env.h"

namespace ov::config::ssm {
namespace {

using testing::MapEnv;
using testing::TempDir;

TEST(SharedConfig, FilePaths) {
  EXPECT_EQ(SharedCredentialsPath(MapEnv({{"HOME", "/h"}})), "/h/.aws/credentials");
  EXPECT_EQ(SharedConfigPath(MapEnv({{"HOME", "/h"}})), "/h/.aws/config");
  // A leading "~" is replaced by HOME, so "~/c" with HOME "/h" becomes "/h/c".
  EXPECT_EQ(SharedConfigPath(MapEnv({{"HOME", "/h"}, {"AWS_CONFIG_FILE", "~/c"}})), "/h/c");
  // An absolute path is taken as it stands, with nothing from HOME put in front.
  EXPECT_EQ(SharedCredentialsPath(
                MapEnv({{"HOME", "/h"}, {"AWS_SHARED_CREDENTIALS_FILE", "/x/creds"}})),
            "/x/creds");
  // An empty variable counts as unset.
  EXPECT_EQ(SharedConfigPath(MapEnv({{"HOME", "/h"}, {"AWS_CONFIG_FILE", ""}})),
            "/h/.aws/config");
}

// The two files spell a named profile differently: "[dev]" in the credentials file, "[profile
// dev]" in the config file. Each file here also holds the other spelling with a wrong value, so
// reading the wrong section changes the result.
TEST(SharedConfig, ProfileSections) {
  TempDir dir;
  dir.Write(".aws/credentials",
            "[default]\naws_access_key_id = D\n[dev]\naws_access_key_id = C\n"
            "[profile dev]\naws_access_key_id = WRONG\n");
  // "[profile default]" sets only `output`. The region expected for the default profile therefore
  // has to survive from "[default]" when the two sections are merged.
  dir.Write(".aws/config",
            "[default]\nregion = eu-west-1\n[dev]\nregion = wrong\n"
            "[profile dev]\nregion = us-east-2\n[profile default]\noutput = json\n");
  const struct {
    const char* profile;  // "" for unset
    const char* want_key;
    const char* want_region;
  } cases[] = {
      {"", "D", "eu-west-1"},
      {"default", "D", "eu-west-1"},
      {"dev", "C", "us-east-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    std::map<std::string, std::string> vars{{"HOME", dir.path()}};
    // The "" row leaves AWS_PROFILE out of the map altogether, so it tests the fallback to
    // "default" and not an empty value.
    if (*c.profile) vars["AWS_PROFILE"] = c.profile;
    SharedConfig sc;
    std::string err;
    ASSERT_TRUE(LoadSharedConfig(MapEnv(vars), sc, err)) << err;
    // These two must be ASSERTs, since both sections are dereferenced right below.
    ASSERT_TRUE(sc.CredentialsSection);
    ASSERT_TRUE(sc.ConfigSection);
    EXPECT_EQ(sc.CredentialsSection->at("aws_access_key_id"), c.want_key);
    EXPECT_EQ(sc.ConfigSection->at("region"), c.want_region);
  }
  // "[profile default]" overlays "[default]" in the config file.
  SharedConfig sc;
  std::string err;
  ASSERT_TRUE(LoadSharedConfig(MapEnv({{"HOME", dir.path()}}), sc, err));
  // `output` appears under "[profile default]" alone, so finding it proves the overlay. The loop
  // above has already shown that `region` from "[default]" is kept.
  EXPECT_EQ(sc.ConfigSection->at("output"), "json");
}

TEST(SharedConfig, Failures) {
  TempDir dir;
  // There is no credentials file here and the only profile is "a", so asking for "b" finds it in
  // neither file.
  dir.Write(".aws/config", "[profile a]\nregion = eu-west-1\n");
  SharedConfig sc;
  std::string err;
  // Missing files are fine for the default profile...
  EXPECT_TRUE(LoadSharedConfig(MapEnv({{"HOME", dir.path() + "/none"}}), sc, err)) << err;
  // ...but a profile named by AWS_PROFILE must exist somewhere.
  EXPECT_FALSE(LoadSharedConfig(MapEnv({{"HOME", dir.path()}, {"AWS_PROFILE", "b"}}), sc, err));
  EXPECT_NE(err.find("AWS profile \"b\""), std::string::npos) << err;
  // The message has to name a file that was searched, so the user knows where to add the profile.
  EXPECT_NE(err.find(dir.path() + "/.aws/config"), std::string::npos) << err;
  // A file that exists but cannot be opened is reported.
  if (geteuid() != 0) {
    // The file gets its own name and is reached through the override variable, which leaves the
    // rest of the directory readable.
    const std::string p = dir.Write("locked", "[default]\n");
    // Mode 0 makes opening fail for ordinary users. Root is not held back by file modes, which is
    // why this part is skipped for it.
    chmod(p.c_str(), 0);
    // No profile is named, so a missing file would have been accepted. The failure comes from the
    // file being there but unreadable.
    EXPECT_FALSE(LoadSharedConfig(
        MapEnv({{"HOME", dir.path()}, {"AWS_SHARED_CREDENTIALS_FILE", p}}), sc, err));
    EXPECT_NE(err.find("cannot open shared credentials file"), std::string::npos) << err;
  }
}

// The order is AWS_REGION, AWS_DEFAULT_REGION, then `region` of the chosen profile, and an empty
// variable is passed over. A region becomes part of the default host name, so one with a dot,
// slash or capital letter is refused instead of being placed in a URL.
TEST(Region, Order) {
  TempDir dir;
  // Profile "p" has an empty `region`. It counts as no region at all, and the value of "[default]"
  // is not borrowed, so the "p" row expects an error.
  dir.Write(".aws/config", "[default]\nregion = eu-north-1\n[profile p]\nregion=\n");
  const struct {
    std::map<std::string, std::string> env;
    const char* want;  // nullptr: an error
    // Read for failing rows only; the others leave it empty.
    const char* err_part;
  } cases[] = {
      {{{"AWS_REGION", "us-west-2"}, {"AWS_DEFAULT_REGION", "us-east-1"}}, "us-west-2", ""},
      {{{"AWS_DEFAULT_REGION", "us-east-1"}}, "us-east-1", ""},
      {{{"AWS_REGION", ""}, {"AWS_DEFAULT_REGION", "us-east-1"}}, "us-east-1", ""},
      {{}, "eu-north-1", ""},
      {{{"AWS_PROFILE", "p"}}, nullptr, "no AWS region configured"},
      {{{"HOME", "/nowhere"}}, nullptr, "no AWS region configured"},
      {{{"AWS_REGION", "us-west-2.evil.com/"}}, nullptr, "invalid AWS region"},
      {{{"AWS_REGION", "US-WEST-2"}}, nullptr, "from AWS_REGION"},
  };
  for (const auto& c : cases) {
    auto vars = c.env;
    // The "/nowhere" row brings its own HOME to get a directory without files, so HOME is filled
    // in only where a row lacks it.
    if (!vars.count("HOME")) vars["HOME"] = dir.path();
    const auto env = MapEnv(vars);
    SharedConfig sc;
    std::string err, region;
    // Loading has to succeed in the failing rows too. Their error must come from ResolveRegion,
    // even for "/nowhere", where absent files are accepted for the default profile.
    ASSERT_TRUE(LoadSharedConfig(env, sc, err)) << err;
    const bool ok = ResolveRegion(env, sc, region, err);
    if (c.want) {
      EXPECT_TRUE(ok) << err;
      EXPECT_EQ(region, c.want);
    } else {
      EXPECT_FALSE(ok) << region;
      EXPECT_NE(err.find(c.err_part), std::string::npos) << err;
    }
  }
}

// Without an override the host is built from the region, with ".com.cn" as the ending for
// cn-north-1. AWS_ENDPOINT_URL_SSM beats AWS_ENDPOINT_URL, and the ignore variable switches
// configured URLs off, in capitals as well. Plain http passes for localhost but is refused for
// ssm.example.com.
TEST(Endpoint, Selection) {
  const struct {
    std::map<std::string, std::string> env;
    const char* region;
    const char* url;  // nullptr: an error
    const char* host_header;
    const char* path;
  } cases[] = {
      {{}, "eu-west-1", "https://ssm.eu-west-1.amazonaws.com/", "ssm.eu-west-1.amazonaws.com", "/"},
      {{}, "cn-north-1", "https://ssm.cn-north-1.amazonaws.com.cn/",
       "ssm.cn-north-1.amazonaws.com.cn", "/"},
      {{{"AWS_ENDPOINT_URL", "https://127.0.0.1:8443"}}, "eu-west-1",
       "https://127.0.0.1:8443/", "127.0.0.1:8443", "/"},
      {{{"AWS_ENDPOINT_URL", "https://generic.example"},
        {"AWS_ENDPOINT_URL_SSM", "https://ssm.example:443/base/"}},
       "eu-west-1", "https://ssm.example:443/base/", "ssm.example", "/base/"},
      {{{"AWS_ENDPOINT_URL_SSM", "https://ssm.example"},
        {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "TRUE"}},
       "us-east-1", "https://ssm.us-east-1.amazonaws.com/", "ssm.us-east-1.amazonaws.com", "/"},
      {{{"AWS_ENDPOINT_URL_SSM", "http://localhost:8080"}}, "us-east-1",
       "http://localhost:8080/", "localhost:8080", "/"},
      {{{"AWS_ENDPOINT_URL_SSM", "https://[::1]:9000/"}}, "us-east-1", "https://[::1]:9000/",
       "[::1]:9000", "/"},
      {{{"AWS_ENDPOINT_URL_SSM", "http://ssm.example.com"}}, "us-east-1", nullptr, "", ""},
      {{{"AWS_ENDPOINT_URL_SSM", "ftp://ssm.example.com"}}, "us-east-1", nullptr, "", ""},
      {{{"AWS_ENDPOINT_URL_SSM", "https://user:pw@ssm.example.com"}}, "us-east-1", nullptr, "", ""},
      {{{"AWS_ENDPOINT_URL_SSM", "https://ssm.example.com/?a=b"}}, "us-east-1", nullptr, "", ""},
      {{{"AWS_ENDPOINT_URL_SSM", "https://ssm.example.com:0"}}, "us-east-1", nullptr, "", ""},
      {{{"AWS_ENDPOINT_URL_SSM", "https://ssm.example.com:"}}, "us-east-1", nullptr, "", ""},
      {{{"AWS_ENDPOINT_URL_SSM", "https://"}}, "us-east-1", nullptr, "", ""},
      {{{"AWS_ENDPOINT_URL_SSM", "https://[::1"}}, "us-east-1", nullptr, "", ""},
      {{{"AWS_ENDPOINT_URL_SSM", "https://h/a b"}}, "us-east-1", nullptr, "", ""},
      {{{"AWS_ENDPOINT_URL_SSM", "ssm.example.com"}}, "us-east-1", nullptr, "", ""},
  };
  for (const auto& c : cases) {
    Endpoint ep;
    std::string err;
    const bool ok = ResolveEndpoint(MapEnv(c.env), c.region, ep, err);
    if (c.url) {
      ASSERT_TRUE(ok) << err;
      EXPECT_EQ(ep.Url, c.url);
      EXPECT_EQ(ep.HostHeader, c.host_header);
      EXPECT_EQ(ep.Path, c.path);
    } else {
      EXPECT_FALSE(ok) << ep.Url;
      EXPECT_NE(err.find("endpoint URL"), std::string::npos) << err;
      // Each failing row sets AWS_ENDPOINT_URL_SSM, so one fixed source name fits them all.
      EXPECT_NE(err.find("(from AWS_ENDPOINT_URL_SSM)"), std::string::npos) << err;
    }
  }
}

// Walks down the precedence of endpoint sources one step at a time: service variable, services
// section, general variable, the profile's endpoint_url, and last the built-in host. Each row sets
// two neighbouring sources or removes the higher one.
TEST(Endpoint, FromProfileAndServices) {
  TempDir dir;
  // Indented lines below "ssm =" or "sts =" are settings nested under that service. The default
  // profile has both `services` and `endpoint_url`, so its rows show that the services section
  // wins.
  dir.Write(".aws/config",
            "[default]\nendpoint_url = https://profile.example\nservices = local\n"
            "[services local]\nssm =\n  endpoint_url = https://127.0.0.1:8443\n"
            "sts =\n  endpoint_url = http://localhost:9000/sts/\n"
            "[profile plain]\nendpoint_url = https://profile.example\n"
            "[profile ignoring]\nendpoint_url = https://profile.example\n"
            "ignore_configured_endpoint_urls = true\n"
            "[profile legacy]\nsts_regional_endpoints = legacy\n"
            "[profile badsvc]\nservices = bad\n[services bad]\nsts =\n  endpoint_url = ftp://x\n");
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    const char* service;
    const char* region;
    const char* url;  // nullptr: an error, `signing` then holds a part of it
    // The region to sign for can differ from the one asked for: legacy sts in eu-west-1 uses the
    // global host and signs for us-east-1.
    const char* signing;
  } cases[] = {
      {"services section for ssm", {}, "ssm", "eu-west-1", "https://127.0.0.1:8443/", "eu-west-1"},
      {"services section for sts", {}, "sts", "eu-west-1", "http://localhost:9000/sts/",
       "eu-west-1"},
      {"service variable beats the services section",
       {{"AWS_ENDPOINT_URL_STS", "https://env-sts.example"}}, "sts", "eu-west-1",
       "https://env-sts.example/", "eu-west-1"},
      {"services section beats the general variable",
       {{"AWS_ENDPOINT_URL", "https://env.example"}}, "ssm", "eu-west-1",
       "https://127.0.0.1:8443/", "eu-west-1"},
      {"general variable beats the profile's endpoint_url",
       {{"AWS_PROFILE", "plain"}, {"AWS_ENDPOINT_URL", "https://env.example"}}, "sts",
       "eu-west-1", "https://env.example/", "eu-west-1"},
      {"profile's endpoint_url", {{"AWS_PROFILE", "plain"}}, "sts", "eu-west-1",
       "https://profile.example/", "eu-west-1"},
      {"regional sts by default", {{"AWS_PROFILE", "legacy"}, {"AWS_STS_REGIONAL_ENDPOINTS", "regional"}},
       "sts", "us-east-1", "https://sts.us-east-1.amazonaws.com/", "us-east-1"},
      {"legacy sts from the profile", {{"AWS_PROFILE", "legacy"}}, "sts", "eu-west-1",
       "https://sts.amazonaws.com/", "us-east-1"},
      {"legacy sts keeps newer regions regional", {{"AWS_STS_REGIONAL_ENDPOINTS", "legacy"},
        {"AWS_PROFILE", "legacy"}}, "sts", "af-south-1", "https://sts.af-south-1.amazonaws.com/",
       "af-south-1"},
      {"legacy applies to sts only", {{"AWS_PROFILE", "legacy"}}, "ssm", "eu-west-1",
       "https://ssm.eu-west-1.amazonaws.com/", "eu-west-1"},
      {"profile ignores configured endpoints", {{"AWS_PROFILE", "ignoring"},
        {"AWS_ENDPOINT_URL_SSM", "https://env.example"}}, "ssm", "eu-west-1",
       "https://ssm.eu-west-1.amazonaws.com/", "eu-west-1"},
      {"the variable overrides the profile's ignore setting", {{"AWS_PROFILE", "ignoring"},
        {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "false"}}, "ssm", "eu-west-1",
       "https://profile.example/", "eu-west-1"},
      {"bad URL names its place", {{"AWS_PROFILE", "badsvc"}}, "sts", "eu-west-1", nullptr,
       "(from sts endpoint_url in services section \"bad\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto vars = c.env;
    // No row carries a HOME of its own, so it can be set without a check.
    vars["HOME"] = dir.path();
    const auto env = MapEnv(vars);
    SharedConfig sc;
    std::string err;
    ASSERT_TRUE(LoadSharedConfig(env, sc, err)) << err;
    Endpoint ep;
    const bool ok = ResolveServiceEndpoint(env, sc, c.service, c.region, ep, err);
    if (c.url) {
      ASSERT_TRUE(ok) << err;
      EXPECT_EQ(ep.Url, c.url);
      EXPECT_EQ(ep.SigningRegion, c.signing);
    } else {
      EXPECT_FALSE(ok) << ep.Url;
      // For a failing row `signing` is the expected message part, which names the service and the
      // services section holding the bad URL.
      EXPECT_NE(err.find(c.signing), std::string::npos) << err;
    }
  }
}

// Hosts are given bare, so IPv6 loopback is "::1" and not the bracketed "[::1]" of a URL.
TEST(Endpoint, LoopbackHosts) {
  for (const char* h : {"127.0.0.1", "127.9.8.7", "::1", "localhost", "LocalHost"}) {
    EXPECT_TRUE(IsLoopbackHost(h)) << h;
  }
  for (const char* h : {"128.0.0.1", "169.254.169.254", "::2", "localhost.example", ""}) {
    EXPECT_FALSE(IsLoopbackHost(h)) << h;
  }
}

}  // namespace
}  // namespace ov::config::ssm
