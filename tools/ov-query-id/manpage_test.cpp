/*
 * Checks the escaping by a table and the finished page against a registry filled in the same steps
 * as in manpage_main.cpp. The page test walks that registry and looks up each option in the text,
 * so a new option is covered without a new case, apart from the expected total.
 */
#include "tools/ov-query-id/manpage.h"

#include <gtest/gtest.h>

#include "tools/ov-query-id/options.h"

namespace ov::tool {
namespace {

TEST(RoffEscape, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"max-digest-length", "max\\-digest\\-length"},
      {"a\\b", "a\\eb"},
      {"\"q\"", "\\(dqq\\(dq"},
      {".start", "\\&.start"},
      {"'start", "\\&'start"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(roffEscape(in), out) << in;
}

TEST(ManPage, ListsEveryRegisteredOptionOnce) {
  config::Config cfg;
  initToolConfig(cfg);
  ToolOptions opts;
  Declarations digest = digestDeclarations(opts);
  Declarations base = baseDeclarations(opts);
  cfg.AddMultiple(digest.options());
  cfg.AddMultiple(base.options());
  const std::string page = manPage(cfg);
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // prefix.
  EXPECT_EQ(page.rfind(".TH OV\\-QUERY\\-ID 1", 0), 0u);
  int options = 0;
  cfg.flags().VisitAll([&](const config::Flag& f) {
    ++options;
    // The space and quote after the name keep a name from matching a longer one that begins with
    // it, as help would in help\-secret.
    const std::string entry = ".BR \\-" + roffEscape(f.Name) + " \"";
    const size_t at = page.find(entry);
    EXPECT_NE(at, std::string::npos) << f.Name;
    // The second search starts one byte past the first hit, so any hit means a duplicate.
    EXPECT_EQ(page.find(entry, at + 1), std::string::npos) << f.Name;
  });
  // The total is fixed by hand and has to change whenever an option is added or removed.
  EXPECT_EQ(options, 33 + 8);
  // Hidden options come after the public ones.
  EXPECT_LT(page.find(".BR \\-version "), page.find(".BR \\-max\\-digest\\-length "));
  for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH OPTIONS", ".SH RECORD FORMAT", ".SH OUTPUT",
                              ".SH ENVIRONMENT", ".SH EXIT STATUS", ".SH EXAMPLES", ".SH SEE ALSO"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  // The mode entry names the real default first.
  EXPECT_NE(page.find(".BR \\-mode \" = \\(dqmssql\\(dq\"\nDigest mode: mssql (default), mysql, pgsql, redis\n"),
            std::string::npos);
  // The section is cut out up to the next .SH, because FILE also appears in other sections and
  // would satisfy a search of the whole page.
  const size_t synopsis = page.find(".SH SYNOPSIS");
  EXPECT_NE(page.substr(synopsis, page.find(".SH", synopsis + 1) - synopsis).find("\\fIFILE\\fR..."),
            std::string::npos);
}

}  // namespace
}  // namespace ov::tool
