#include "config/config_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "config/config.h"
#include "config/numbers.h"
#include "config/quote.h"
#include "config/utf8.h"

namespace ov::config {

namespace {

// Upper bound on the size of a configuration file; a larger one (or an
// endless device) is refused instead of filling the memory.
constexpr size_t kMaxFileSize = 64 << 20;

struct DepthExceeded {};

void render(const nlohmann::json& v, std::string& out) {
  switch (v.type()) {
    case nlohmann::json::value_t::string:
      out += v.get_ref<const std::string&>();
      return;
    case nlohmann::json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_integer:
      out += formatFloat(static_cast<double>(v.get<int64_t>()));
      return;
    case nlohmann::json::value_t::number_unsigned:
      out += formatFloat(static_cast<double>(v.get<uint64_t>()));
      return;
    case nlohmann::json::value_t::number_float:
      out += formatFloat(v.get<double>());
      return;
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ' ';
        first = false;
        render(item, out);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::object: {
      out += "map[";
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ' ';
        first = false;
        out += key;
        out += ':';
        render(item, out);
      }
      out += ']';
      return;
    }
    default:
      out += "<nil>";
  }
}

std::string readerMessage(const nlohmann::json::exception& e) {
  // Drop the reader's "[json.exception.kind.N] " tag.
  std::string msg = e.what();
  if (!msg.empty() && msg[0] == '[') {
    const size_t close = msg.find("] ");
    if (close != std::string::npos) msg.erase(0, close + 2);
  }
  return msg;
}

// JSON numbers are 64-bit floats, so -0 is negative zero, but the reader
// takes the token -0 as the integer 0 and loses the sign. Returns the text
// with every such token written as -0.0, or nothing when there is none. The
// text must be valid JSON (a '-' outside a string then always starts a
// number).
std::optional<std::string> withFloatNegativeZeros(const std::string& text) {
  const auto numberByte = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E'; };
  std::optional<std::string> out;
  size_t copied = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '0' &&
               (i + 2 == text.size() || !numberByte(text[i + 2]))) {
      if (!out) out.emplace();
      out->append(text, copied, i + 2 - copied);
      out->append(".0");
      copied = i + 2;
    }
  }
  if (out) out->append(text, copied, std::string::npos);
  return out;
}

}  // namespace

std::string renderJsonValue(const nlohmann::json& value) {
  std::string out;
  render(value, out);  // nesting is bounded by kMaxJsonDepth at decoding
  return out;
}

bool decodeJson(std::string_view bytes, nlohmann::json& out, std::string& err) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    err = "invalid character U+FEFF (byte-order mark) at the start of JSON input";
    return false;
  }
  const std::string text = toValidUtf8(bytes);
  const auto limitDepth = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth)
      throw DepthExceeded{};
    return true;
  };
  try {
    out = nlohmann::json::parse(text, limitDepth);
    // Read again only after a successful read, so that error positions
    // refer to the text as given.
    if (const auto floats = withFloatNegativeZeros(text)) out = nlohmann::json::parse(*floats, limitDepth);
  } catch (const DepthExceeded&) {
    err = "JSON nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  } catch (const nlohmann::json::exception& e) {
    err = readerMessage(e);
    return false;
  }
  return true;
}

Status Config::readJsonBuffer(std::string_view bytes) { return applyJsonDocument(bytes, ""); }

namespace {

// Members naming no option that are warned about one by one, per file; the
// rest are counted in one line. Twenty is enough to see what went wrong (a
// misspelt name, a file meant for another program or a newer version) and
// keeps the warnings on one screen; a generated file with a million
// unknown members then costs 21 lines, not a million. The other warnings
// of a file are about members that do name an option, so there are at most
// as many of them as options.
constexpr size_t kUnknownMembersShown = 20;

// Longest name or value quoted whole in a warning; a file may hold a
// name or a value of many megabytes.
constexpr size_t kQuotedInWarning = 256;

// What a member's value is when it is not of an option's form: options
// take a string, a number or a boolean (a list is one comma-separated
// string). Empty for those.
std::string unusualKind(const nlohmann::json& value) {
  if (value.is_array()) return "an array (write a list as one comma-separated string)";
  if (value.is_object()) return "an object";
  if (value.is_null()) return "null";
  return {};
}

}  // namespace

Status Config::applyJsonDocument(std::string_view bytes, const std::string& source) {
  const std::string where = source.empty() ? std::string() : source + ": ";
  nlohmann::json doc;
  std::string err;
  if (!decodeJson(bytes, doc, err)) return fail(where + err);
  if (doc.is_null()) return std::nullopt;
  if (!doc.is_object())
    return fail(where + "cannot use a JSON " + doc.type_name() +
                " as configuration: the top level must be an object");
  // Files are shared between versions of a program, so a member this one
  // does not know is skipped rather than refused; the warning says where.
  const std::string warnAt = (Name.empty() ? std::string() : Name + ": ") + where;
  size_t unknownMembers = 0;
  for (const auto& [name, value] : doc.items()) {
    if (flagSet->Lookup(name) == nullptr) {
      if (++unknownMembers <= kUnknownMembersShown)
        warnOnce(warnAt + "ignoring " + quoteClipped(name, kQuotedInWarning) + ": no such option");
      continue;
    }
    const std::string text = renderJsonValue(value);
    // An array, an object or null still reaches the option as its text
    // form (an array of a and b as "[a b]"), as files have always been
    // read; it is hardly ever what was meant, so it is pointed out.
    if (const std::string kind = unusualKind(value); !kind.empty()) {
      warnOnce(warnAt + quoteClipped(name, kQuotedInWarning) +
               ": an option takes a string, number or boolean, not " + kind + "; the value is read as the text " +
               quoteClipped(text, kQuotedInWarning));
    }
    if (flagWasSet(name)) continue;
    if (Status setErr = flagSet->SetByName(name, text)) {
      std::string message = where + "invalid value ";
      if (sensitive.count(name) == 0) message += quote(text) + " ";
      return fail(message + "for option " + name + ": " + setErr->Message());
    }
    sources[name] = kSourceCfgfile;
  }
  if (unknownMembers > kUnknownMembersShown) {
    const size_t more = unknownMembers - kUnknownMembersShown;
    warnOnce(warnAt + "... and " + groupedDigits(more) + " more unknown " + (more == 1 ? "key" : "keys"));
  }
  return std::nullopt;
}

Status Config::readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (flagWasSet("config-file") && ConfigFileStrict)
      return fail("open " + path + ": " + std::strerror(e));
    return std::nullopt;
  }
  std::string content;
  char buf[65536];
  bool readFailed = false, tooLarge = false;
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      readFailed = true;
      break;
    }
    if (n == 0) break;
    if (content.size() + static_cast<size_t>(n) > kMaxFileSize) {
      tooLarge = true;
      break;
    }
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (tooLarge)
    return fail("read " + path + ": configuration file larger than " +
                std::to_string(kMaxFileSize >> 20) + " MiB");
  if (readFailed) return std::nullopt;
  return applyJsonDocument(content, path);
}

}  // namespace ov::config
