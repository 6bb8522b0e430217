// The static credential sources: environment variables, the shared
// credentials and config files.
#include "config/ssm/credential_chain.h"
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

std::string profileName(const ChainContext& ctx) { return QuotedProfile(ctx.Shared.Profile); }

}  // namespace

std::string QuotedProfile(const std::string& name) {
  return "\"" + ForMessage(name, 128) + "\"";
}

// Reports one of three results for one parsed section: Skipped with neither key, Failed with just
// one, Found with both. `where` opens the failure text and, on success, becomes the source stored
// in `out`, which is written in the Found case only.
SourceResult StaticKeys(const IniSection& sec, const std::string& where, Credentials& out) {
  // A missing key and a key with an empty value both come back as an empty string, so
  // `aws_access_key_id =` beside a filled secret counts as half a pair and ends in Failed.
  auto get = [&](const char* k) {
    auto it = sec.find(k);
    return it == sec.end() ? std::string() : it->second;
  };
  const std::string id = get("aws_access_key_id");
  const std::string secret = get("aws_secret_access_key");
  if (id.empty() && secret.empty()) return {SourceResult::Skipped, ""};
  if (id.empty() || secret.empty()) {
    return {SourceResult::Failed,
            where + " has " +
                (id.empty() ? "aws_secret_access_key but no aws_access_key_id"
                            : "aws_access_key_id but no aws_secret_access_key")};
  }
  out = Credentials{id, secret, get("aws_session_token"), {}, where};
  return {SourceResult::Found, ""};
}

SourceResult EnvCredentials(const ChainContext& ctx, Credentials& out) {
  auto id = EnvValue(ctx.Env, "AWS_ACCESS_KEY_ID");
  auto secret = EnvValue(ctx.Env, "AWS_SECRET_ACCESS_KEY");
  if (!id && !secret) return {SourceResult::Skipped, "AWS_ACCESS_KEY_ID not set"};
  if (!id || !secret) {
    return {SourceResult::Failed,
            id ? "AWS_ACCESS_KEY_ID is set but AWS_SECRET_ACCESS_KEY is not"
               : "AWS_SECRET_ACCESS_KEY is set but AWS_ACCESS_KEY_ID is not"};
  }
  // The fields are set by position. The token is optional because long-term keys have none.
  out = Credentials{*id, *secret, EnvValue(ctx.Env, "AWS_SESSION_TOKEN").value_or(""),
                    {}, "environment"};
  return {SourceResult::Found, ""};
}

SourceResult CredentialsFileCredentials(const ChainContext& ctx, Credentials& out) {
  const SharedConfig& sh = ctx.Shared;
  // No note here: ConfigFileCredentials names both files in its own note when neither holds keys.
  if (!sh.CredentialsSection) return {SourceResult::Skipped, ""};
  auto r = StaticKeys(*sh.CredentialsSection, "profile " + profileName(ctx) + " in " +
                                                  sh.CredentialsPath, out);
  if (r.What == SourceResult::Skipped) r.Note.clear();
  return r;
}

SourceResult ConfigFileCredentials(const ChainContext& ctx, Credentials& out) {
  const SharedConfig& sh = ctx.Shared;
  if (sh.ConfigSection) {
    auto r = StaticKeys(*sh.ConfigSection, "profile " + profileName(ctx) + " in " + sh.ConfigPath,
                        out);
    // Found and Failed both end the lookup here, so half a key pair is reported and not hidden by
    // the general note below.
    if (r.What != SourceResult::Skipped) return r;
  }
  // Reached without a section as well as with a section that has no keys. With no credentials file
  // and a config file /c, the note ends in "(no credentials file) or /c".
  return {SourceResult::Skipped, "no keys for profile " + profileName(ctx) + " in " +
                                     (sh.CredentialsPath.empty() ? "(no credentials file)"
                                                                 : sh.CredentialsPath) +
                                     " or " +
                                     (sh.ConfigPath.empty() ? "(no config file)" : sh.ConfigPath)};
}

}  // namespace ov::config::ssm
