#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ov::config::ssm {

// Text from the parameter store or a credential endpoint with the secrets
// taken out, so that it can be shown in a message. The service may quote a
// request back, for example the canonical request it computed when a
// signature does not match, with the session token in it. Replaced by
// "<redacted>":
//  - the value of every x-amz-security-token and authorization header quoted
//    in the text (the name in any letter case, a ':' or '=', and the rest of
//    that line);
//  - the value after every Signature= and Credential= (up to a blank, comma,
//    semicolon, ampersand, quote or line end);
//  - every occurrence of each non-empty secret given (the secret key and the
//    session token in use), as it is and percent-encoded; a secret shorter
//    than 16 bytes only where no letter or digit adjoins it.
// The access key id may stay: it names the caller, it does not authenticate.
std::string Redact(std::string_view text, const std::vector<std::string_view>& secrets);

}  // namespace ov::config::ssm
