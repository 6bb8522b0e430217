// The usage listings: a text listing of the options with a table of their
// current values, and a JSON document describing the program and options.

#include "config/config.h"
#include "config/json_text.h"
#include "config/quote.h"

namespace ov::config {

namespace {

// Widest option head that still shares a line with its description; one separating space follows,
// so descriptions begin after 31 characters.
constexpr size_t kUsageColumn = 30;

}  // namespace

std::string Config::usageText(bool showHidden) {
  Init();
  std::string out = Name + " is " + Synopsis + "\n\n";
  // Collected once, so both tables list the same options in the same order.
  std::vector<const Flag*> listed;
  flagSet->VisitAll([&](const Flag& f) {
    if (showHidden || !isHidden(f.Name)) listed.push_back(&f);
  });
  for (const Flag* f : listed) {
    const std::string head = "  -" + f->Name + "=" + quote(f->DefValue);
    // The 28 characters of -config-file-strict="true" with its indent fit; a longer head gets its
    // own line, and blanks fill the next one up to the column.
    if (head.size() <= kUsageColumn) {
      out += padRight(head, kUsageColumn);
    } else {
      out += head + "\n" + std::string(kUsageColumn, ' ');
    }
    out += " " + f->Usage + "\n";
  }
  out += "\n  Flag                         Current value\n";
  out += std::string(44, '-') + "\n";
  for (const Flag* f : listed) {
    // The mask is chosen before String is called, so a sensitive variable isn't rendered here.
    const std::string value = sensitive.count(f->Name) > 0 ? "<sensitive>" : f->Value->String();
    // Three characters of prefix plus 27 of name end at the same column as the heads above.
    out += "  -" + padRight(f->Name, 27) + " " + quote(value) + "\n";
  }
  return out;
}

void Config::Usage(bool showHidden) { host.writeOut(usageText(showHidden)); }

std::string Config::usageJson(bool showHidden, bool indent) {
  Init();
  JsonRecord head{{"name", Name}, {"version", Version.String()}};
  // An empty synopsis drops its key, whereas empty version texts keep theirs.
  if (!Synopsis.empty()) head.emplace_back("synopsis", Synopsis);
  head.emplace_back("buildVersion", BuildVersion);
  std::vector<JsonRecord> options;
  flagSet->VisitAll([&](const Flag& f) {
    const bool hiddenOption = isHidden(f.Name);
    if (hiddenOption && !showHidden) return;
    JsonRecord rec{{"name", f.Name}, {"description", f.Usage}, {"default", f.DefValue}};
    // Without hidden options the scope would always be public, so the key is left out.
    if (showHidden) rec.emplace_back("scope", hiddenOption ? "hidden" : "public");
    options.push_back(std::move(rec));
  });
  return jsonDocument(head, "options", options, indent);
}

std::string Config::marshal(bool showHidden) { return usageJson(showHidden, false); }

void Config::UsageJSON(bool showHidden, bool indent) { host.writeOut(usageJson(showHidden, indent)); }

}  // namespace ov::config
