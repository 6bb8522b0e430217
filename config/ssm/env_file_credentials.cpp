// The two static credential sources: environment variables and the shared
// credentials and config files.
#include "config/ssm/credential_chain.h"
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

// Settings that name a way of getting credentials that this client does not
// implement; a profile using one of them without static keys is an error
// rather than a silent fall-through to the instance role.
constexpr const char* kUnsupportedKeys[] = {
    "role_arn", "credential_process", "sso_session", "sso_start_url",
    "web_identity_token_file", "credential_source"};

std::string profileName(const ChainContext& ctx) {
  return "\"" + ForMessage(ctx.Shared.Profile, 128) + "\"";
}

// Static keys of one section; Skipped when it has none.
SourceResult fromSection(const ChainContext& ctx, const IniSection& sec,
                         const std::string& path, Credentials& out) {
  auto get = [&](const char* k) {
    auto it = sec.find(k);
    return it == sec.end() ? std::string() : it->second;
  };
  const std::string id = get("aws_access_key_id");
  const std::string secret = get("aws_secret_access_key");
  if (id.empty() && secret.empty()) return {SourceResult::Skipped, ""};
  if (id.empty() || secret.empty()) {
    return {SourceResult::Failed,
            "profile " + profileName(ctx) + " in " + path + " has " +
                (id.empty() ? "aws_secret_access_key but no aws_access_key_id"
                            : "aws_access_key_id but no aws_secret_access_key")};
  }
  out = Credentials{id, secret, get("aws_session_token"), {}, "profile " + profileName(ctx) + " in " + path};
  return {SourceResult::Found, ""};
}

}  // namespace

SourceResult EnvCredentials(const ChainContext& ctx, Credentials& out) {
  auto id = EnvValue(ctx.Env, "AWS_ACCESS_KEY_ID");
  auto secret = EnvValue(ctx.Env, "AWS_SECRET_ACCESS_KEY");
  if (!id && !secret) return {SourceResult::Skipped, "AWS_ACCESS_KEY_ID not set"};
  if (!id || !secret) {
    return {SourceResult::Failed,
            id ? "AWS_ACCESS_KEY_ID is set but AWS_SECRET_ACCESS_KEY is not"
               : "AWS_SECRET_ACCESS_KEY is set but AWS_ACCESS_KEY_ID is not"};
  }
  out = Credentials{*id, *secret, EnvValue(ctx.Env, "AWS_SESSION_TOKEN").value_or(""),
                    {}, "environment"};
  return {SourceResult::Found, ""};
}

SourceResult SharedFileCredentials(const ChainContext& ctx, Credentials& out) {
  const SharedConfig& sh = ctx.Shared;
  if (sh.CredentialsSection) {
    auto r = fromSection(ctx, *sh.CredentialsSection, sh.CredentialsPath, out);
    if (r.What != SourceResult::Skipped) return r;
  }
  if (sh.ConfigSection) {
    auto r = fromSection(ctx, *sh.ConfigSection, sh.ConfigPath, out);
    if (r.What != SourceResult::Skipped) return r;
  }
  for (const auto* sec : {sh.CredentialsSection ? &*sh.CredentialsSection : nullptr,
                          sh.ConfigSection ? &*sh.ConfigSection : nullptr}) {
    if (sec == nullptr) continue;
    for (const char* key : kUnsupportedKeys) {
      if (sec->count(key)) {
        return {SourceResult::Failed, "profile " + profileName(ctx) + " uses " + key +
                                          ", which is not supported; give static keys "
                                          "or use another credential source"};
      }
    }
  }
  return {SourceResult::Skipped, "no keys for profile " + profileName(ctx) + " in " +
                                     (sh.CredentialsPath.empty() ? "(no credentials file)"
                                                                 : sh.CredentialsPath) +
                                     " or " +
                                     (sh.ConfigPath.empty() ? "(no config file)" : sh.ConfigPath)};
}

}  // namespace ov::config::ssm
