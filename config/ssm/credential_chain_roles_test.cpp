// The credential sources that go through STS or a helper program: roles
// from profiles, web identity, credential_process, and their place in the
// chain.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/ssm/credential_chain.h"
#include "config/ssm/test_env.h"

namespace ov::config::ssm {
namespace {

using testing::MapEnv;
using testing::TempDir;

// Undoes the percent encoding of a form value: "role%2Fdev" becomes "role/dev", with 2F read as
// hexadecimal 47. A '%' without two characters after it is copied as it is, and so is '+'. Two
// characters that do not begin with a hex digit make std::stoi throw.
std::string percentDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// An STS stand-in: role ".../NAME" gives the key "ROLE-NAME" (or "WEB-NAME"
// for the web identity exchange). Each call is logged as one line naming the
// action, the role, who signed (or the token) and the optional fields.
struct FakeSts {
  // Kept in the order of the requests, so a comparison with it also checks which role was assumed
  // first.
  std::vector<std::string> calls;
  std::vector<HttpRequest> other;  // requests that were not for STS
  // While this is empty, a request that is not for STS fails as a refused connection, so no case
  // can reach a real network by accident.
  HttpSend imds;                   // answers the rest, if set

  // The returned function holds a pointer to this object, so the FakeSts must stay in place and
  // outlive every ChainContext that uses it.
  HttpSend Send() {
    return [this](const HttpRequest& req, HttpResponse& resp, HttpError& err) {
      // The region in this URL is the one the tests put into ctx.Region. A call to the STS of
      // another region therefore lands in `other` and does not count as an STS call.
      if (req.Url != "https://sts.eu-west-1.amazonaws.com/") {
        other.push_back(req);
        if (imds) return imds(req, resp, err);
        err = {HttpFailure::Connect, "connection refused"};
        return false;
      }
      std::map<std::string, std::string> form;
      std::size_t pos = 0;
      // Splits the body at each '&'. For "a=1&b=2" (7 bytes) the first pair ends at 3 and the next
      // starts at 4; the last pair takes the end of the body as its '&', which moves pos to 8 and
      // ends the loop.
      while (pos <= req.Body.size()) {
        auto amp = req.Body.find('&', pos);
        if (amp == std::string::npos) amp = req.Body.size();
        const std::string pair = req.Body.substr(pos, amp - pos);
        const auto eq = pair.find('=');
        form[pair.substr(0, eq)] = percentDecode(pair.substr(eq + 1));
        pos = amp + 1;
      }
      std::string signer = "unsigned";
      for (const auto& [k, v] : req.Headers) {
        if (k == "Authorization") {
          // A Signature Version 4 header holds "Credential=KEY/date/region/...". The 11 skips
          // "Credential=", and the text up to the next slash is the access key, which tells whose
          // credentials signed the call.
          const auto at = v.find("Credential=") + 11;
          signer = "by " + v.substr(at, v.find('/', at) - at);
        }
      }
      // This reference stays valid while the lookups below add missing fields, because inserting
      // into a std::map does not move its elements.
      const std::string& action = form["Action"];
      // Keeps what follows the last slash: "arn:aws:iam::1:role/dev" gives "dev".
      const std::string role = form["RoleArn"].substr(form["RoleArn"].rfind('/') + 1);
      // The wording and order of this line are what the want_calls strings spell out, so a change
      // here has to be made in every expected call too.
      std::string line = action + " " + role + " " + signer;
      if (action == "AssumeRoleWithWebIdentity") line += " token=" + form["WebIdentityToken"];
      line += " session=" + form["RoleSessionName"];
      // The optional fields are logged only if they were sent. Testing with count matters, as
      // operator[] would create the field and make it look present.
      if (form.count("ExternalId")) line += " external=" + form["ExternalId"];
      if (form.count("DurationSeconds")) line += " duration=" + form["DurationSeconds"];
      // Logged before the answer is chosen, so a refused call shows up in the log as well.
      calls.push_back(line);
      if (role == "denied") {
        // A refusal is still a completed HTTP exchange, so this returns true with status 403.
        // Returning false would test a transport failure instead.
        resp = {403,
                {},
                "<ErrorResponse><Error><Code>AccessDenied</Code><Message>not "
                "authorized</Message></Error></ErrorResponse>"};
        return true;
      }
      // The key names the role it came from. When it signs the next request, the log reads "by
      // ROLE-mid", which proves that the credentials of one step were used for the following one.
      const std::string key = (action == "AssumeRole" ? "ROLE-" : "WEB-") + role;
      // The element names are built from the action, as in AssumeRoleResponse and
      // AssumeRoleResult. The secret starts with "secret-" so that Check can search error texts
      // for it.
      resp = {200,
              {},
              "<" + action + "Response><" + action + "Result><Credentials><AccessKeyId>" + key +
                  "</AccessKeyId><SecretAccessKey>secret-" + role +
                  "</SecretAccessKey><SessionToken>token-" + role +
                  "</SessionToken><Expiration>2026-12-15T13:00:00Z</Expiration></Credentials></" +
                  action + "Result></" + action + "Response>"};
      return true;
    };
  }
};

// One row of a table: the environment and the two shared files that go in, and the outcome and STS
// traffic that must come out.
struct RoleCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::string credentials_file;
  std::string config_file;
  const char* want;  // the key, or the error's part when want_error
  bool want_error;
  // Compared whole and in order with FakeSts::calls; an empty list demands that STS is not called
  // at all.
  std::vector<std::string> want_calls;
};

// Holds the token file and helper program that the rows of one test share. Googletest builds a new
// fixture for each test, and Check adds a new home directory and a new FakeSts for each row, so no
// row sees the files or calls of another.
class CredentialChainRoles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The newline at the end is deliberate: the expected calls read "token=jwt-from-file
    // session=...", so it has to be stripped before the token is sent.
    token_file_ = dir_.Write("token", "jwt-from-file\n");
    // The script closes its single quotes around "$1" so that the shell expands it. Run with the
    // argument x, it prints the access key PROC-x, which shows that the arguments of the command
    // line arrive.
    helper_ = dir_.Write("helper",
                         "#!/bin/sh\necho '{\"Version\":1,\"AccessKeyId\":\"PROC-'\"$1\"'\","
                         "\"SecretAccessKey\":\"p\"}'\n");
    // The helper is run by its path, which needs the execute permission.
    chmod(helper_.c_str(), 0755);
  }

  // Resolves the chain for one case and checks the outcome.
  void Check(const RoleCase& c) {
    SCOPED_TRACE(c.name);
    TempDir home;
    // An empty text means that the file is not created, so these rows also cover a home without
    // it.
    if (!c.credentials_file.empty()) home.Write(".aws/credentials", c.credentials_file);
    if (!c.config_file.empty()) home.Write(".aws/config", c.config_file);
    auto vars = c.env;
    // Set after the row's own variables are copied, so these two values hold for every row,
    // whatever it lists.
    vars["HOME"] = home.path();
    // Keeps the last source of the chain out of play. The row for Ec2InstanceMetadata in
    // BrokenRoleSettings also relies on it, since it expects "instance metadata disabled".
    vars["AWS_EC2_METADATA_DISABLED"] = "true";
    FakeSts sts;
    // Sleep stays empty, so repeated STS attempts do not wait.
    ChainContext ctx;
    ctx.Env = MapEnv(vars);
    ctx.Http = sts.Send();
    // A fixed clock makes results repeatable: it appears in generated session names such as
    // "ov-query-id-1797336000", and it lies one hour before the Expiration that FakeSts sends.
    ctx.Now = [] { return std::time_t{1797336000}; };
    ctx.Region = "eu-west-1";
    std::string err;
    // The chain reads profiles from ctx.Shared, so the files must be loaded first. A failed ASSERT
    // leaves only this function, and the caller's loop goes on with the next row.
    ASSERT_TRUE(LoadSharedConfig(ctx.Env, ctx.Shared, err)) << err;
    Credentials got;
    const bool ok = ResolveCredentials(ctx, got, err);
    if (c.want_error) {
      EXPECT_FALSE(ok) << got.AccessKeyId;
      // Only part of the message is compared, which leaves its beginning and the notes around it
      // free to change.
      EXPECT_NE(err.find(c.want), std::string::npos) << err;
      // Whatever went wrong, the error must show neither a secret issued by FakeSts nor the
      // content of the token file.
      EXPECT_EQ(err.find("secret-"), std::string::npos) << err;
      EXPECT_EQ(err.find("jwt-from-file"), std::string::npos) << err;
    } else {
      ASSERT_TRUE(ok) << err;
      EXPECT_EQ(got.AccessKeyId, c.want);
    }
    EXPECT_EQ(sts.calls, c.want_calls);
    // Nothing in these tables may send a request anywhere but to STS.
    EXPECT_TRUE(sts.other.empty());
  }

  TempDir dir_;
  std::string token_file_;
  std::string helper_;
};

// Checks who signs each AssumeRole call and in which order. In the chained row dev points to mid
// and mid to base, so BASEKEY signs the request for mid and the resulting ROLE-mid signs the one
// for dev. If mid has static keys, these are used directly and the call for its role disappears
// from the log.
TEST_F(CredentialChainRoles, AssumeRoleFromProfiles) {
  const std::string base = "[base]\naws_access_key_id=BASEKEY\naws_secret_access_key=b\n";
  const RoleCase cases[] = {
      {"source profile with static keys, every optional setting",
       {{"AWS_PROFILE", "dev"}},
       base,
       "[profile dev]\nrole_arn=arn:aws:iam::1:role/dev\nsource_profile=base\n"
       "external_id=ext-1\nduration_seconds=1800\nrole_session_name=me\n",
       "ROLE-dev",
       false,
       {"AssumeRole dev by BASEKEY session=me external=ext-1 duration=1800"}},
      {"role settings in the credentials file, default session name",
       {},
       base + "[default]\nrole_arn=arn:aws:iam::1:role/d\nsource_profile=base\n",
       "",
       "ROLE-d",
       false,
       {"AssumeRole d by BASEKEY session=ov-query-id-1797336000"}},
      {"chained roles, innermost first",
       {{"AWS_PROFILE", "dev"}},
       base,
       "[profile dev]\nrole_arn=arn:aws:iam::1:role/dev\nsource_profile=mid\n"
       "[profile mid]\nrole_arn=arn:aws:iam::1:role/mid\nsource_profile=base\n",
       "ROLE-dev",
       false,
       {"AssumeRole mid by BASEKEY session=ov-query-id-1797336000",
        "AssumeRole dev by ROLE-mid session=ov-query-id-1797336000"}},
      {"static keys of a source profile win over its role",
       {{"AWS_PROFILE", "dev"}},
       base + "[mid]\naws_access_key_id=MIDKEY\naws_secret_access_key=m\n",
       "[profile dev]\nrole_arn=arn:aws:iam::1:role/dev\nsource_profile=mid\n"
       "[profile mid]\nrole_arn=arn:aws:iam::1:role/mid\nsource_profile=base\n",
       "ROLE-dev",
       false,
       {"AssumeRole dev by MIDKEY session=ov-query-id-1797336000"}},
      {"a profile that is its own source uses its static keys",
       {{"AWS_PROFILE", "self"}},
       "[self]\naws_access_key_id=SELFKEY\naws_secret_access_key=s\n",
       "[profile self]\nrole_arn=arn:aws:iam::1:role/self\nsource_profile=self\n",
       "ROLE-self",
       false,
       {"AssumeRole self by SELFKEY session=ov-query-id-1797336000"}},
      {"source profile with credential_process",
       {{"AWS_PROFILE", "dev"}},
       "",
       "[profile dev]\nrole_arn=arn:aws:iam::1:role/dev\nsource_profile=proc\n"
       "[profile proc]\ncredential_process=" +
           helper_ + " x\n",
       "ROLE-dev",
       false,
       {"AssumeRole dev by PROC-x session=ov-query-id-1797336000"}},
      {"a role profile comes before environment web identity",
       {{"AWS_PROFILE", "dev"},
        {"AWS_WEB_IDENTITY_TOKEN_FILE", token_file_},
        {"AWS_ROLE_ARN", "arn:aws:iam::1:role/web"}},
       base,
       "[profile dev]\nrole_arn=arn:aws:iam::1:role/dev\nsource_profile=base\n",
       "ROLE-dev",
       false,
       {"AssumeRole dev by BASEKEY session=ov-query-id-1797336000"}},
      {"environment keys come before any role",
       {{"AWS_ACCESS_KEY_ID", "ENVKEY"}, {"AWS_SECRET_ACCESS_KEY", "e"}, {"AWS_PROFILE", "dev"}},
       base,
       "[profile dev]\nrole_arn=arn:aws:iam::1:role/dev\nsource_profile=base\n",
       "ENVKEY",
       false,
       {}},
      {"STS refusal",
       {{"AWS_PROFILE", "dev"}},
       base,
       "[profile dev]\nrole_arn=arn:aws:iam::1:role/denied\nsource_profile=base\n",
       "sts AssumeRole for role \"arn:aws:iam::1:role/denied\": AccessDenied: not authorized",
       true,
       {"AssumeRole denied by BASEKEY session=ov-query-id-1797336000"}},
  };
  for (const auto& c : cases) Check(c);
}

// Each row is a configuration mistake that must be found before any request is sent, hence the
// empty call list throughout. A loop is reported as the path walked from the selected profile,
// even if that profile is not part of the loop: a, b, c, b. The duration 99999999999 does not fit
// in 32 bits, so it also checks that a large number is rejected and not wrapped into the range.
TEST_F(CredentialChainRoles, BrokenRoleSettings) {
  const std::string base = "[base]\naws_access_key_id=BASEKEY\naws_secret_access_key=b\n";
  const RoleCase cases[] = {
      {"two-profile loop",
       {{"AWS_PROFILE", "a"}},
       "",
       "[profile a]\nrole_arn=arn:aws:iam::1:role/a\nsource_profile=b\n"
       "[profile b]\nrole_arn=arn:aws:iam::1:role/b\nsource_profile=a\n",
       "source_profile settings form a loop: \"a\" -> \"b\" -> \"a\"",
       true,
       {}},
      {"loop further down",
       {{"AWS_PROFILE", "a"}},
       "",
       "[profile a]\nrole_arn=arn:aws:iam::1:role/a\nsource_profile=b\n"
       "[profile b]\nrole_arn=arn:aws:iam::1:role/b\nsource_profile=c\n"
       "[profile c]\nrole_arn=arn:aws:iam::1:role/c\nsource_profile=b\n",
       "\"a\" -> \"b\" -> \"c\" -> \"b\"",
       true,
       {}},
      {"own source without keys",
       {{"AWS_PROFILE", "a"}},
       "",
       "[profile a]\nrole_arn=arn:aws:iam::1:role/a\nsource_profile=a\n",
       "is its own source_profile but has no static keys",
       true,
       {}},
      {"missing source profile",
       {{"AWS_PROFILE", "a"}},
       "",
       "[profile a]\nrole_arn=arn:aws:iam::1:role/a\nsource_profile=gone\n",
       "source_profile \"gone\" of profile \"a\" is in neither",
       true,
       {}},
      {"source profile without credentials",
       {{"AWS_PROFILE", "a"}},
       "",
       "[profile a]\nrole_arn=arn:aws:iam::1:role/a\nsource_profile=b\n[profile b]\nregion=x\n",
       "has no credentials: give it static keys",
       true,
       {}},
      {"both sources",
       {{"AWS_PROFILE", "a"}},
       base,
       "[profile a]\nrole_arn=arn:aws:iam::1:role/a\nsource_profile=base\n"
       "credential_source=Environment\n",
       "sets both source_profile and credential_source",
       true,
       {}},
      {"unknown credential source",
       {{"AWS_PROFILE", "a"}},
       "",
       "[profile a]\nrole_arn=arn:aws:iam::1:role/a\ncredential_source=Magic\n",
       "credential_source \"Magic\" of profile \"a\" is not one of Environment",
       true,
       {}},
      {"credential source that gives nothing",
       {{"AWS_PROFILE", "a"}},
       "",
       "[profile a]\nrole_arn=arn:aws:iam::1:role/a\ncredential_source=Ec2InstanceMetadata\n",
       "credential_source \"Ec2InstanceMetadata\" of profile \"a\" gave no credentials: "
       "instance metadata disabled",
       true,
       {}},
      {"MFA",
       {{"AWS_PROFILE", "a"}},
       base,
       "[profile a]\nrole_arn=arn:aws:iam::1:role/a\nsource_profile=base\nmfa_serial=arn:mfa\n",
       "cannot ask for an MFA code",
       true,
       {}},
      {"duration out of range",
       {{"AWS_PROFILE", "a"}},
       base,
       "[profile a]\nrole_arn=arn:aws:iam::1:role/a\nsource_profile=base\n"
       "duration_seconds=99999999999\n",
       "duration_seconds of profile \"a\" must be a whole number from 900 to 43200",
       true,
       {}},
      {"source profile using single sign-on",
       {{"AWS_PROFILE", "a"}},
       "",
       "[profile a]\nrole_arn=arn:aws:iam::1:role/a\nsource_profile=s\n"
       "[profile s]\nsso_session=corp\n",
       "profile \"s\" names sso_session \"corp\", which has no [sso-session] section",
       true,
       {}},
  };
  for (const auto& c : cases) Check(c);

  // A long chain of distinct profiles stops at a fixed depth.
  std::string config;
  // Builds p0 to p39, each naming the next as its source. The last one names p40, which does not
  // exist, but the expected error is the one about chained roles, so the depth limit has to be met
  // before the missing profile is.
  for (int i = 0; i < 40; ++i) {
    config += "[profile p" + std::to_string(i) + "]\nrole_arn=arn:aws:iam::1:role/r" +
              std::to_string(i) + "\nsource_profile=p" + std::to_string(i + 1) + "\n";
  }
  Check({"long chain",
         {{"AWS_PROFILE", "p0"}},
         "",
         config,
         "roles chained by source_profile from \"p0\"",
         true,
         {}});
}

// The web identity exchange is authorized by the token itself, so its calls are logged as
// "unsigned". If the result serves a source_profile, it then signs the next call: WEB-w signs the
// request for dev.
TEST_F(CredentialChainRoles, WebIdentity) {
  // Ends in a slash so that each row can append the short role name that FakeSts cuts off again.
  const std::string role = "arn:aws:iam::1:role/";
  // The last row's token file holds only a blank and a newline, which must count as empty.
  const RoleCase cases[] = {
      {"environment",
       {{"AWS_WEB_IDENTITY_TOKEN_FILE", token_file_},
        {"AWS_ROLE_ARN", role + "pod"},
        {"AWS_ROLE_SESSION_NAME", "pod-1"}},
       "",
       "",
       "WEB-pod",
       false,
       {"AssumeRoleWithWebIdentity pod unsigned token=jwt-from-file session=pod-1"}},
      {"profile keys",
       {{"AWS_PROFILE", "w"}},
       "",
       "[profile w]\nweb_identity_token_file=" + token_file_ + "\nrole_arn=" + role +
           "prof\nrole_session_name=s1\n",
       "WEB-prof",
       false,
       {"AssumeRoleWithWebIdentity prof unsigned token=jwt-from-file session=s1"}},
      {"environment overrides the profile's role and session name",
       {{"AWS_ROLE_ARN", role + "env"}, {"AWS_ROLE_SESSION_NAME", "env-s"}},
       "",
       "[default]\nweb_identity_token_file=" + token_file_ + "\nrole_arn=" + role +
           "prof\nrole_session_name=s1\n",
       "WEB-env",
       false,
       {"AssumeRoleWithWebIdentity env unsigned token=jwt-from-file session=env-s"}},
      {"source profile with a web identity token",
       {{"AWS_PROFILE", "dev"}},
       "",
       "[profile dev]\nrole_arn=" + role +
           "dev\nsource_profile=w\n"
           "[profile w]\nweb_identity_token_file=" +
           token_file_ + "\nrole_arn=" + role + "w\n",
       "ROLE-dev",
       false,
       {"AssumeRoleWithWebIdentity w unsigned token=jwt-from-file session=ov-query-id-1797336000",
        "AssumeRole dev by WEB-w session=ov-query-id-1797336000"}},
      {"web identity comes before static keys of the profile",
       {{"AWS_WEB_IDENTITY_TOKEN_FILE", token_file_}, {"AWS_ROLE_ARN", role + "pod"}},
       "[default]\naws_access_key_id=FILEKEY\naws_secret_access_key=f\n",
       "",
       "WEB-pod",
       false,
       {"AssumeRoleWithWebIdentity pod unsigned token=jwt-from-file "
        "session=ov-query-id-1797336000"}},
      {"token file without a role",
       {{"AWS_WEB_IDENTITY_TOKEN_FILE", token_file_}},
       "",
       "",
       "AWS_WEB_IDENTITY_TOKEN_FILE is set but no role is",
       true,
       {}},
      {"missing token file",
       {{"AWS_WEB_IDENTITY_TOKEN_FILE", dir_.path() + "/none"}, {"AWS_ROLE_ARN", role + "pod"}},
       "",
       "",
       "cannot open web identity token file",
       true,
       {}},
      {"empty token file",
       {{"AWS_WEB_IDENTITY_TOKEN_FILE", dir_.Write("empty", " \n")},
        {"AWS_ROLE_ARN", role + "pod"}},
       "",
       "",
       "is empty",
       true,
       {}},
  };
  for (const auto& c : cases) Check(c);
}

// Fixes the place of credential_process: after static keys in the credentials file and before
// those in the config file. The first row puts the helper's path in single quotes, so it also
// checks that the command line is split with quotes respected.
TEST_F(CredentialChainRoles, ProcessPlace) {
  // The call lists are empty because the helper's keys are used as they are, with no role to
  // assume.
  const RoleCase cases[] = {
      {"credential_process of the profile",
       {{"AWS_PROFILE", "p"}},
       "",
       "[profile p]\ncredential_process = '" + helper_ + "' arg\n",
       "PROC-arg",
       false,
       {}},
      {"keys in the credentials file come first",
       {},
       "[default]\naws_access_key_id=FILEKEY\naws_secret_access_key=f\n",
       "[default]\ncredential_process=" + helper_ + " a\n",
       "FILEKEY",
       false,
       {}},
      {"credential_process comes before keys in the config file",
       {},
       "",
       "[default]\ncredential_process=" + helper_ +
           " a\naws_access_key_id=CFGKEY\n"
           "aws_secret_access_key=c\n",
       "PROC-a",
       false,
       {}},
      {"a failing helper stops the search",
       {{"AWS_PROFILE", "p"}},
       "",
       "[profile p]\ncredential_process=/bin/false\n",
       "credential_process \"/bin/false\" of profile \"p\" exited with status 1",
       true,
       {}},
  };
  for (const auto& c : cases) Check(c);
}

// credential_source reaches the other sources of the chain: the instance
// role here, and the environment (which the chain itself would have used
// first, so it is called directly).
TEST_F(CredentialChainRoles, CredentialSources) {
  // Check is not used here because it disables instance metadata, which the first half needs. Both
  // halves share this home and select their profile through AWS_PROFILE.
  TempDir home;
  home.Write(
      ".aws/config",
      "[profile imds]\nrole_arn=arn:aws:iam::1:role/i\ncredential_source=Ec2InstanceMetadata\n"
      "[profile env]\nrole_arn=arn:aws:iam::1:role/e\ncredential_source=Environment\n");
  FakeSts sts;
  // Plays the three steps of IMDSv2: a PUT returns the session token, a URL ending in '/' lists
  // the role name, and any other URL returns that role's keys.
  sts.imds = [](const HttpRequest& req, HttpResponse& resp, HttpError&) {
    if (req.Method == "PUT") {
      resp = {200, {}, "imds-token"};
    } else if (req.Url.back() == '/') {
      resp = {200, {}, "inst-role"};
    } else {
      resp = {200, {}, R"({"AccessKeyId":"INSTKEY","SecretAccessKey":"i","Token":"t"})"};
    }
    return true;
  };
  ChainContext ctx;
  ctx.Http = sts.Send();
  ctx.Now = [] { return std::time_t{1797336000}; };
  ctx.Region = "eu-west-1";
  std::string err;
  Credentials got;

  // The endpoint is a loopback URL that nothing has to listen on, since the fake answers every
  // request itself.
  ctx.Env = MapEnv({{"HOME", home.path()},
                    {"AWS_PROFILE", "imds"},
                    {"AWS_EC2_METADATA_SERVICE_ENDPOINT", "http://127.0.0.1:7"}});
  ASSERT_TRUE(LoadSharedConfig(ctx.Env, ctx.Shared, err)) << err;
  ASSERT_TRUE(ResolveCredentials(ctx, got, err)) << err;
  EXPECT_EQ(got.AccessKeyId, "ROLE-i");
  EXPECT_EQ(sts.calls,
            std::vector<std::string>{"AssumeRole i by INSTKEY session=ov-query-id-1797336000"});
  // rfind with position 0 matches only at the start, so this requires each metadata request to go
  // to the configured endpoint and not to the default one.
  for (const auto& req : sts.other) EXPECT_EQ(req.Url.rfind("http://127.0.0.1:7/", 0), 0u);

  // The same FakeSts serves the second half; without this, the first half's call would still be in
  // the list compared below.
  sts.calls.clear();
  ctx.Env = MapEnv({{"HOME", home.path()},
                    {"AWS_PROFILE", "env"},
                    {"AWS_ACCESS_KEY_ID", "ENVKEY"},
                    {"AWS_SECRET_ACCESS_KEY", "e"}});
  // Loaded again for the new environment, in which AWS_PROFILE selects another profile.
  ASSERT_TRUE(LoadSharedConfig(ctx.Env, ctx.Shared, err)) << err;
  // Through ResolveCredentials the answer would be ENVKEY itself, with no role assumed.
  EXPECT_EQ(AssumeRoleCredentials(ctx, got).What, SourceResult::Found);
  EXPECT_EQ(got.AccessKeyId, "ROLE-e");
  EXPECT_EQ(sts.calls,
            std::vector<std::string>{"AssumeRole e by ENVKEY session=ov-query-id-1797336000"});
}

}  // namespace
}  // namespace ov::config::ssm

namespace ov::config::ssm {
namespace {

// Single sign-on: the token cached by "aws sso login" (the file name is the
// SHA-1 of the session name, or of the start URL in the older form) is
// exchanged at the portal of the session's region.
TEST(CredentialChainSso, CachedTokenExchange) {
  // One home holds all the profiles, and each case selects its own through AWS_PROFILE. The cases
  // cover both forms of configuration, a role whose source signs on this way, and the errors for
  // an expired token, a missing token, a missing session and missing settings.
  TempDir home;
  home.Write(".aws/config",
             "[profile new]\nsso_session = corp\nsso_account_id = 111122223333\n"
             "sso_role_name = Reader\n"
             "[sso-session corp]\nsso_start_url = https://corp.example/start\n"
             "sso_region = eu-central-1\n"
             "[profile old]\nsso_start_url = https://old.awsapps.com/start\nsso_region = us-east-1\n"
             "sso_account_id = 1\nsso_role_name = R\n"
             "[profile nocache]\nsso_session = other\nsso_account_id = 1\nsso_role_name = R\n"
             "[sso-session other]\nsso_start_url = https://o.example/start\nsso_region = us-east-1\n"
             "[profile nosession]\nsso_session = gone\nsso_account_id = 1\nsso_role_name = R\n"
             "[profile partial]\nsso_account_id = 1\n"
             "[profile viasso]\nrole_arn = arn:aws:iam::1:role/dev\nsource_profile = new\n");
  // The name depends on the session name "corp", so renaming the session means computing a new
  // file name. The token expires two hours after the test clock.
  home.Write(".aws/sso/cache/ee0bfd2552fbd840c02cc48b6e823320543c450f.json",
             R"({"startUrl": "https://corp.example/start", "region": "eu-central-1",)"
             R"( "accessToken": "sso-access-token", "expiresAt": "2026-12-15T14:00:00Z"})");
  // Expired one hour before the test clock. The time ends in "UTC" and not in "Z", and the case
  // expects the message about expiry, so this spelling has to be understood too.
  home.Write(".aws/sso/cache/33d5ca4bf3b1a62edb96b47f7c203034a43ac435.json",
             R"({"accessToken": "old-token", "expiresAt": "2026-12-15T11:00:00UTC"})");
  // The region is the session's sso_region, which differs from ctx.Region; using the wrong one of
  // the two would miss this URL.
  const std::string portal =
      "https://portal.sso.eu-central-1.amazonaws.com/federation/credentials?"
      "account_id=111122223333&role_name=Reader";
  const struct {
    const char* profile;
    std::string want;  // key, or a part of the error
    bool error;
    // Empty for "new", whose portal credentials are the final result; "viasso" goes on to sign one
    // AssumeRole call with them.
    std::vector<std::string> sts_calls;
  } cases[] = {
      {"new", "SSOKEY", false, {}},
      {"viasso", "ROLE-dev", false, {"AssumeRole dev by SSOKEY session=ov-query-id-1797336000"}},
      {"old",
       "the single sign-on token in " + home.path() +
           "/.aws/sso/cache/33d5ca4bf3b1a62edb96b47f7c203034a43ac435.json has expired; run "
           "\"aws sso login --profile old\"",
       true, {}},
      {"nocache", "no single sign-on token cached in", true, {}},
      {"nosession", "names sso_session \"gone\", which has no [sso-session] section", true, {}},
      {"partial", "lacks one of sso_start_url, sso_region, sso_account_id, sso_role_name", true,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    FakeSts sts;
    std::vector<HttpRequest> portal_requests;
    // FakeSts passes everything that is not for STS to this hook, which here plays the portal. It
    // captures portal_requests by reference; both live until the end of the loop body.
    sts.imds = [&](const HttpRequest& req, HttpResponse& resp, HttpError& err) {
      portal_requests.push_back(req);
      if (req.Url != portal) {
        err = {HttpFailure::Connect, "connection refused"};
        return false;
      }
      // The portal gives the expiration in milliseconds: 1797339600000 is 1797339600 seconds, one
      // hour after the test clock. Read as seconds it would lie far in the future.
      resp = {200, {},
              R"({"roleCredentials": {"accessKeyId": "SSOKEY", "secretAccessKey": "sso-secret",)"
              R"( "sessionToken": "sso-session-token", "expiration": 1797339600000}})"};
      return true;
    };
    ChainContext ctx;
    ctx.Env = MapEnv({{"HOME", home.path()}, {"AWS_PROFILE", c.profile},
                      {"AWS_EC2_METADATA_DISABLED", "true"}});
    ctx.Http = sts.Send();
    ctx.Now = [] { return std::time_t{1797336000}; };
    ctx.Region = "eu-west-1";
    std::string err;
    // Unlike in Check, a failed ASSERT here leaves the whole test, so the remaining profiles are
    // not tried.
    ASSERT_TRUE(LoadSharedConfig(ctx.Env, ctx.Shared, err)) << err;
    Credentials got;
    const bool ok = ResolveCredentials(ctx, got, err);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_NE(err.find(c.want), std::string::npos) << err;
      EXPECT_EQ(err.find("token\": "), std::string::npos) << err;
      // These errors come from the configuration or the cached file alone, before the portal is
      // contacted.
      EXPECT_TRUE(portal_requests.empty());
    } else {
      ASSERT_TRUE(ok) << err;
      EXPECT_EQ(got.AccessKeyId, c.want);
      // ASSERT and not EXPECT, because the next lines index the first element.
      ASSERT_EQ(portal_requests.size(), 1u);
      EXPECT_EQ(portal_requests[0].Method, "GET");
      ASSERT_EQ(portal_requests[0].Headers.size(), 1u);
      // The cached token travels in this header and does not appear in the URL.
      EXPECT_EQ(portal_requests[0].Headers[0],
                (std::pair<std::string, std::string>{"x-amz-sso_bearer_token",
                                                     "sso-access-token"}));
    }
    EXPECT_EQ(sts.calls, c.sts_calls);
  }
}

}  // namespace
}  // namespace ov::config::ssm
