// Credentials for a role from a web identity token (the token file that
// EKS and other platforms mount into the workload), exchanged with STS.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/ssm/credential_chain.h"
#include "config/ssm/sts_client.h"
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

// STS takes tokens of up to 20000 characters; anything much larger is not a
// token file.
constexpr std::size_t kMaxTokenBytes = 64 * 1024;

// Reads the whole file, trims it and hands it over in `token`, which is written only once reading
// has succeeded. Every way out after the open closes the descriptor.
bool readToken(const std::string& path, std::string& token, std::string& err) {
  const std::string shown = "web identity token file \"" + ForMessage(path, 256) + "\"";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = "cannot open " + shown + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal has failed for no lasting reason and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before the close, which could change errno.
      err = "cannot read " + shown + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // Checked after every block, so at most one 4096-byte block beyond the limit is ever held,
    // however large the file is.
    if (text.size() > kMaxTokenBytes) {
      err = shown + " is larger than " + std::to_string(kMaxTokenBytes) + " bytes";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  // Token files often end in a line feed, which would otherwise be encoded into the request as
  // part of the token.
  token = std::string(Trim(text));
  if (token.empty()) {
    err = shown + " is empty";
    return false;
  }
  return true;
}

}  // namespace

// Seconds since the epoch make the name differ from run to run: at 1797336000 it is
// "ov-query-id-1797336000". Two calls in the same second share a name.
std::string DefaultSessionName(const ChainContext& ctx) {
  const std::time_t now = ctx.Now ? ctx.Now() : std::time(nullptr);
  return "ov-query-id-" + std::to_string(static_cast<long long>(now));
}

// An empty session_name asks for the default one. `where` says which setting named the token file
// and goes into the messages and into out.Source.
SourceResult CredentialsFromWebIdentity(const ChainContext& ctx, const std::string& token_file,
                                        const std::string& role_arn,
                                        const std::string& session_name, const std::string& where,
                                        Credentials& out) {
  WebIdentityRequest req;
  std::string err;
  if (!readToken(token_file, req.WebIdentityToken, err)) {
    return {SourceResult::Failed, where + ": " + err};
  }
  req.RoleArn = role_arn;
  req.RoleSessionName = session_name.empty() ? DefaultSessionName(ctx) : session_name;
  if (!StsAssumeRoleWithWebIdentity(ctx, req, out, err)) {
    // Passed on without `where`, as the STS error already names the operation and the role.
    return {SourceResult::Failed, err};
  }
  out.Source = "role \"" + ForMessage(role_arn, 256) + "\" by web identity (" + where + ")";
  return {SourceResult::Found, ""};
}

SourceResult WebIdentityCredentials(const ChainContext& ctx, Credentials& out) {
  const std::string profile = QuotedProfile(ctx.Shared.Profile);
  // Each setting from its environment variable, else from the profile.
  auto setting = [&](const char* var, const char* key, std::string& where) {
    // `where` is set along with the value, so a later message can name the setting that was used.
    // Each setting is looked up by itself: the token file may come from the environment and the
    // role from the profile.
    if (auto v = EnvValue(ctx.Env, var)) {
      where = var;
      return v;
    }
    where = std::string(key) + " of profile " + profile;
    return ProfileSetting(ctx.Shared, key);
  };
  std::string token_where, arn_where, name_where;
  const auto token_file =
      setting("AWS_WEB_IDENTITY_TOKEN_FILE", "web_identity_token_file", token_where);
  // Without a token file this source does not apply and is skipped. A token file without a role is
  // a half-finished setup and fails instead.
  if (!token_file) return {SourceResult::Skipped, ""};
  const auto role_arn = setting("AWS_ROLE_ARN", "role_arn", arn_where);
  if (!role_arn) {
    return {SourceResult::Failed, token_where +
                                      " is set but no role is: set AWS_ROLE_ARN or "
                                      "role_arn of profile " +
                                      profile};
  }
  const auto session = setting("AWS_ROLE_SESSION_NAME", "role_session_name", name_where);
  return CredentialsFromWebIdentity(ctx, *token_file, *role_arn, session.value_or(""), token_where,
                                    out);
}

}  // namespace ov::config::ssm
