/*
 * Asks a fixed list of sources in turn until one finds credentials or fails. Both failing exits
 * reset `out`, so the caller never sees a half-filled result.
 */
#include "config/ssm/credential_chain.h"

namespace ov::config::ssm {

bool ResolveCredentials(const ChainContext& ctx, Credentials& out, std::string& err) {
  using Source = SourceResult (*)(const ChainContext&, Credentials&);
  // Array order is precedence: a source runs only after all those before it were skipped.
  constexpr Source kSources[] = {
      EnvCredentials,       AssumeRoleCredentials,      WebIdentityCredentials,
      SsoCredentials,       CredentialsFileCredentials, ProcessCredentials,
      ConfigFileCredentials, ContainerCredentials,      InstanceCredentials};
  std::string notes;
  for (Source source : kSources) {
    const SourceResult r = source(ctx, out);
    if (r.What == SourceResult::Found) return true;
    if (r.What == SourceResult::Failed) {
      out = Credentials{};
      err = "cannot load AWS credentials: " + r.Note;
      return false;
    }
    // Skipped sources' notes join as "a; b" for the final error.
    if (!r.Note.empty()) notes += (notes.empty() ? "" : "; ") + r.Note;
  }
  out = Credentials{};
  err = "no AWS credentials found (" + notes + ")";
  return false;
}

}  // namespace ov::config::ssm
