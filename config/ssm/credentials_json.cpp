/*
 * Turns the JSON body of a credential endpoint into a Credentials value. A failure code is
 * reported first, then both key parts are required, and the expiry is added only if its timestamp
 * parses.
 */
#include <nlohmann/json.hpp>

#include <cstdio>

#include "config/ssm/credential_chain.h"
#include "config/ssm/redact.h"
#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

// A missing member and one of another type both read as empty, so callers need a single check.
std::string stringMember(const nlohmann::json& doc, const char* name) {
  auto it = doc.find(name);
  if (it == doc.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

bool ParseIso8601Utc(const std::string& text, std::time_t& out) {
  int y, mo, d, h, mi, s, n = 0;
  // %n stores the characters consumed; requiring 19, the length of "2026-12-15T13:00:00", refuses
  // shortened fields such as "2026-1-5".
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi,
                  &s, &n) != 6 || n != 19) {
    return false;
  }
  std::size_t pos = 19;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  }
  if (text.substr(pos) != "Z" && text.substr(pos) != "+00:00") return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // timegm reads the fields as UTC, whatever the local time zone.
  out = timegm(&tm);
  return true;
}

bool ParseCredentialsJson(const std::string& body, Credentials& out, std::string& err) {
  // The false argument turns a syntax error into a discarded value instead of an exception.
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    err = "response is not a JSON object";
    return false;
  }
  if (auto code = stringMember(doc, "Code"); !code.empty() && code != "Success") {
    // The endpoint's own text: keys that came with it are not shown.
    const std::string secret = stringMember(doc, "SecretAccessKey");
    const std::string token = stringMember(doc, "Token");
    err = "response code is \"" + ForMessage(Redact(code, {secret, token}), 64) + "\"";
    return false;
  }
  // `out` is filled before the check, so after a failure it may hold half a pair.
  out.AccessKeyId = stringMember(doc, "AccessKeyId");
  out.SecretAccessKey = stringMember(doc, "SecretAccessKey");
  out.SessionToken = stringMember(doc, "Token");
  out.Expiration.reset();
  if (out.AccessKeyId.empty() || out.SecretAccessKey.empty()) {
    err = "response lacks AccessKeyId or SecretAccessKey";
    return false;
  }
  std::time_t exp = 0;
  // An unreadable expiry isn't an error: the credentials are returned without one.
  if (auto e = stringMember(doc, "Expiration"); !e.empty() && ParseIso8601Utc(e, exp)) {
    out.Expiration = exp;
  }
  return true;
}

}  // namespace ov::config::ssm
