// Credentials of a role named by role_arn in a profile, assumed with STS
// AssumeRole using the credentials of a source: another profile
// (source_profile, which may itself assume a role) or a credential source
// of the environment (credential_source).
#include <string>
#include <vector>

#include "config/ssm/credential_chain.h"
#include "config/ssm/sts_client.h"
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

// Roles assumed one from another; more than this is refused, so a long
// chain in the files cannot run the stack or the STS calls out of bounds.
constexpr std::size_t kMaxChainedRoles = 8;

std::optional<std::string> get(const IniSection& sec, const char* key) {
  auto it = sec.find(key);
  if (it == sec.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

class RoleWalk {
 public:
  RoleWalk(const ChainContext& ctx, const std::string& start) : ctx_(ctx), visited_{start} {}

  // The role of profile `name`, whose merged section is `sec`.
  SourceResult role(const std::string& name, const IniSection& sec, Credentials& out) {
    const std::string profile = "profile " + QuotedProfile(name);
    const std::string role_arn = *get(sec, "role_arn");
    const auto session = get(sec, "role_session_name");
    if (auto token_file = get(sec, "web_identity_token_file")) {
      return CredentialsFromWebIdentity(ctx_, *token_file, role_arn, session.value_or(""),
                                        "web_identity_token_file of " + profile, out);
    }
    if (sec.count("mfa_serial")) {
      return {SourceResult::Failed,
              profile +
                  " sets mfa_serial: this tool cannot ask for an MFA code; use a role "
                  "that does not require MFA, or a credential_process helper"};
    }
    const auto source_profile = get(sec, "source_profile");
    const auto credential_source = get(sec, "credential_source");
    if (source_profile && credential_source) {
      return {SourceResult::Failed,
              profile + " sets both source_profile and credential_source; keep one"};
    }
    if (!source_profile && !credential_source) {
      return {SourceResult::Failed, "role_arn of " + profile +
                                        " needs source_profile, credential_source or "
                                        "web_identity_token_file"};
    }
    AssumeRoleRequest req;
    req.RoleArn = role_arn;
    req.RoleSessionName = session ? *session : DefaultSessionName(ctx_);
    req.ExternalId = get(sec, "external_id");
    if (auto d = get(sec, "duration_seconds")) {
      if (d->size() > 5 || d->find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(*d) < 900 || std::stoi(*d) > 43200) {
        return {SourceResult::Failed,
                "duration_seconds of " + profile + " must be a whole number from 900 to 43200"};
      }
      req.DurationSeconds = std::stoi(*d);
    }

    Credentials source;
    SourceResult r = credential_source ? fromCredentialSource(*credential_source, profile, source)
                                       : fromSourceProfile(name, sec, *source_profile, source);
    if (r.What != SourceResult::Found) return r;
    std::string err;
    if (!StsAssumeRole(ctx_, source, req, out, err)) return {SourceResult::Failed, err};
    out.Source = "role \"" + ForMessage(role_arn, 256) + "\" of " + profile;
    return {SourceResult::Found, ""};
  }

 private:
  SourceResult fromCredentialSource(const std::string& kind, const std::string& profile,
                                    Credentials& out) {
    using Source = SourceResult (*)(const ChainContext&, Credentials&);
    Source source = nullptr;
    if (kind == "Environment") source = EnvCredentials;
    if (kind == "Ec2InstanceMetadata") source = InstanceCredentials;
    if (kind == "EcsContainer") source = ContainerCredentials;
    const std::string what = "credential_source \"" + ForMessage(kind, 64) + "\" of " + profile;
    if (source == nullptr) {
      return {SourceResult::Failed,
              what + " is not one of Environment, Ec2InstanceMetadata, EcsContainer"};
    }
    SourceResult r = source(ctx_, out);
    if (r.What == SourceResult::Found) return r;
    return {SourceResult::Failed, what + " gave no credentials: " + r.Note};
  }

  SourceResult fromSourceProfile(const std::string& name, const IniSection& sec,
                                 const std::string& source_name, Credentials& out) {
    const std::string profile = "profile " + QuotedProfile(name);
    const std::string source = "profile " + QuotedProfile(source_name);
    if (source_name == name) {
      // A profile may name itself to use its own static keys for its role.
      SourceResult r = StaticKeys(sec, source, out);
      if (r.What != SourceResult::Skipped) return r;
      return {SourceResult::Failed, profile + " is its own source_profile but has no static keys"};
    }
    for (const auto& seen : visited_) {
      if (seen == source_name) {
        std::string path;
        for (const auto& v : visited_) path += QuotedProfile(v) + " -> ";
        return {SourceResult::Failed,
                "source_profile settings form a loop: " + path + QuotedProfile(source_name)};
      }
    }
    if (visited_.size() > kMaxChainedRoles) {
      return {SourceResult::Failed, "more than " + std::to_string(kMaxChainedRoles) +
                                        " roles chained by source_profile from " +
                                        QuotedProfile(visited_.front())};
    }
    auto src = MergedProfile(ctx_.Shared, source_name);
    if (!src) {
      return {SourceResult::Failed, "source_profile " + QuotedProfile(source_name) + " of " +
                                        profile + " is in neither " + ctx_.Shared.CredentialsPath +
                                        " nor " + ctx_.Shared.ConfigPath};
    }
    // Static keys first, as the AWS tools do, then the source's own role,
    // then its credential_process or single sign-on.
    SourceResult r = StaticKeys(*src, source, out);
    if (r.What != SourceResult::Skipped) return r;
    if (get(*src, "role_arn")) {
      visited_.push_back(source_name);
      return role(source_name, *src, out);
    }
    if (auto command = get(*src, "credential_process")) {
      return CredentialsFromProcess(ctx_, *command, source, out);
    }
    if (HasSsoSettings(*src)) return CredentialsFromSso(ctx_, source_name, *src, out);
    return {SourceResult::Failed, "source_profile " + QuotedProfile(source_name) + " of " +
                                      profile +
                                      " has no credentials: give it static keys, "
                                      "credential_process or a role_arn of its own"};
  }

  const ChainContext& ctx_;
  std::vector<std::string> visited_;  // profiles whose role is being resolved
};

}  // namespace

SourceResult AssumeRoleCredentials(const ChainContext& ctx, Credentials& out) {
  const std::string& name = ctx.Shared.Profile;
  auto sec = MergedProfile(ctx.Shared, name);
  // A profile with a web identity token file is the web identity source's,
  // where the environment variables may override it.
  if (!sec || !get(*sec, "role_arn") || get(*sec, "web_identity_token_file")) {
    return {SourceResult::Skipped, ""};
  }
  RoleWalk walk(ctx, name);
  SourceResult r = walk.role(name, *sec, out);
  if (r.What != SourceResult::Found) out = Credentials{};
  return r;
}

}  // namespace ov::config::ssm
