#include "config/ssm/redact.h"

#include <algorithm>

#include "config/ssm/text_util.h"

namespace ov::config::ssm {

namespace {

constexpr std::string_view kMarker = "<redacted>";

struct Span {
  std::size_t begin;
  std::size_t end;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The secret as it reads in a URL or form body: bytes outside the unreserved
// set written as %XX.
std::string percentEncoded(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

// Secrets shorter than this are only taken out where they stand as a word
// of their own: a test key "x" must not take every x out of a message.
constexpr std::size_t kShortSecret = 16;

bool isWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void findAll(std::string_view text, std::string_view needle, std::vector<Span>& out) {
  if (needle.empty()) return;
  const bool wholeWordsOnly = needle.size() < kShortSecret;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + 1)) {
    const std::size_t end = at + needle.size();
    if (wholeWordsOnly && ((at > 0 && isWordByte(text[at - 1]) && isWordByte(needle.front())) ||
                           (end < text.size() && isWordByte(text[end]) &&
                            isWordByte(needle.back())))) {
      continue;
    }
    out.push_back({at, end});
  }
}

// "name: value" or "name=value" up to the end of the line; the name may be
// followed by the quote that closes it in a quoted header list. The search
// goes on after the value found: a name inside it would only give a part of
// the same span, and reading the rest of the line for each of them would
// make a long line cost its length squared.
void headerValues(std::string_view text, std::string_view lower, std::string_view name,
                  std::vector<Span>& out) {
  for (std::size_t at = lower.find(name); at != std::string_view::npos;) {
    std::size_t p = at + name.size();
    if (p < text.size() && (text[p] == '"' || text[p] == '\'')) ++p;
    while (p < text.size() && isBlank(text[p])) ++p;
    if (p >= text.size() || (text[p] != ':' && text[p] != '=')) {
      at = lower.find(name, at + 1);
      continue;
    }
    ++p;
    while (p < text.size() && isBlank(text[p])) ++p;
    std::size_t end = p;
    while (end < text.size() && !isLineEnd(text[end])) ++end;
    if (end > p) out.push_back({p, end});
    at = lower.find(name, std::max(end, at + 1));
  }
}

// "Signature=value" up to the next delimiter; as above, the search goes on
// after the value.
void parameterValues(std::string_view text, std::string_view lower, std::string_view key,
                     std::vector<Span>& out) {
  constexpr std::string_view kDelimiters = " \t\r\n,;&\"'";
  for (std::size_t at = lower.find(key); at != std::string_view::npos;) {
    const std::size_t p = at + key.size();
    std::size_t end = p;
    while (end < text.size() && kDelimiters.find(text[end]) == std::string_view::npos) ++end;
    if (end > p) out.push_back({p, end});
    at = lower.find(key, std::max(end, at + 1));
  }
}

}  // namespace

std::string Redact(std::string_view text, const std::vector<std::string_view>& secrets) {
  const std::string lower = ToLower(text);
  std::vector<Span> spans;
  for (std::string_view secret : secrets) {
    if (secret.empty()) continue;
    findAll(text, secret, spans);
    const std::string encoded = percentEncoded(secret);
    if (encoded != secret) findAll(text, encoded, spans);
  }
  headerValues(text, lower, "x-amz-security-token", spans);
  headerValues(text, lower, "authorization", spans);
  parameterValues(text, lower, "signature=", spans);
  parameterValues(text, lower, "credential=", spans);
  if (spans.empty()) return std::string(text);

  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < spans.size();) {
    const std::size_t begin = spans[i].begin;
    std::size_t end = spans[i].end;
    // Overlapping or touching spans become one marker.
    for (++i; i < spans.size() && spans[i].begin <= end; ++i) end = std::max(end, spans[i].end);
    out.append(text.substr(copied, begin - copied));
    out.append(kMarker);
    copied = end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace ov::config::ssm
