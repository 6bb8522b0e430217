/*
 * Signs HTTP requests with AWS Signature Version 4. SignV4 normalises the headers, builds the
 * canonical request, hashes it into the string to sign and signs that with a key derived by
 * chained HMACs. It takes path and query as already canonical, so callers prepare them beforehand
 * with UriEncode and CanonicalQueryString. Nothing is kept between calls, and the intermediate
 * texts are returned beside the signature, which helps to trace a mismatch.
 */
#include "config/ssm/sigv4.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "config/ssm/crypto.h"

namespace ov::config::ssm {

namespace {

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Trims surrounding blanks and squeezes inner runs of blanks to one space.
std::string canonicalHeaderValue(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  bool pending_space = false;
  for (unsigned char c : v) {
    if (c == ' ' || c == '\t') {
      // A blank is only remembered here and written once another character follows. Leading and
      // trailing blanks thus vanish: " a \t b " becomes "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string dateStamp(std::time_t t) { return AmzDate(t).substr(0, 8); }

}  // namespace

std::string UriEncode(std::string_view s, bool keep_slash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // Bytes are read as unsigned so that values from 0x80 up are valid for isalnum and index kHex
  // correctly: 0xC3 becomes "%C3".
  for (unsigned char c : s) {
    if (isUnreserved(c) || (keep_slash && c == '/')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
  return out;
}

std::string CanonicalQueryString(
    std::vector<std::pair<std::string, std::string>> params) {
  for (auto& [k, v] : params) {
    k = UriEncode(k, false);
    v = UriEncode(v, false);
  }
  // Sorting must follow encoding, as the order is that of the encoded text: "{" turns into "%7B"
  // and then sorts before "a".
  std::sort(params.begin(), params.end());
  std::string out;
  for (const auto& [k, v] : params) {
    if (!out.empty()) out.push_back('&');
    out += k;
    out.push_back('=');
    out += v;
  }
  return out;
}

std::string AmzDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

SigningResult SignV4(const SigningRequest& req, const Credentials& creds,
                     const SigningScope& scope) {
  // Headers of the same name are joined with commas, in the order given.
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : req.Headers) {
    // The map's ordering by lower-case name supplies the sorted order that the canonical request
    // and SignedHeaders both need.
    auto [it, inserted] = headers.emplace(lower(name), canonicalHeaderValue(value));
    if (!inserted) it->second += "," + canonicalHeaderValue(value);
  }
  std::string canonical_headers;
  SigningResult r;
  for (const auto& [name, value] : headers) {
    canonical_headers += name + ":" + value + "\n";
    if (!r.SignedHeaders.empty()) r.SignedHeaders.push_back(';');
    r.SignedHeaders += name;
  }
  // canonical_headers already ends in a newline, so the one added after it forms the required
  // empty line.
  r.CanonicalRequest = req.Method + "\n" + req.CanonicalUri + "\n" +
                       req.CanonicalQuery + "\n" + canonical_headers + "\n" +
                       r.SignedHeaders + "\n" + Sha256Hex(req.Payload);

  const std::string date = dateStamp(scope.Time);
  const std::string credential_scope =
      date + "/" + scope.Region + "/" + scope.Service + "/aws4_request";
  r.StringToSign = "AWS4-HMAC-SHA256\n" + AmzDate(scope.Time) + "\n" +
                   credential_scope + "\n" + Sha256Hex(r.CanonicalRequest);

  // Each raw digest is the key of the next step, so the order date, region, service, terminator is
  // fixed. Only the final signature is turned into hexadecimal.
  std::string key = HmacSha256("AWS4" + creds.SecretAccessKey, date);
  key = HmacSha256(key, scope.Region);
  key = HmacSha256(key, scope.Service);
  key = HmacSha256(key, "aws4_request");
  r.Signature = HexEncode(HmacSha256(key, r.StringToSign));
  r.Authorization = "AWS4-HMAC-SHA256 Credential=" + creds.AccessKeyId + "/" +
                    credential_scope + ", SignedHeaders=" + r.SignedHeaders +
                    ", Signature=" + r.Signature;
  return r;
}

}  // namespace ov::config::ssm
