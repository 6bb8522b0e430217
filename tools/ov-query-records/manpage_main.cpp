// Prints the manual page of ov-query-records, built from its option
// registry.

#include <cstdio>

#include "tools/ov-query-records/manpage_text.h"
#include "tools/ov-query-records/options.h"

int main() {
  ov::config::Config cfg;
  ov::records::initRecordsConfig(cfg);
  ov::records::RecordsOptions opts;
  auto declarations = ov::records::recordsDeclarations(opts);
  ov::records::addDeclarations(cfg, declarations);
  const std::string page = ov::records::manPage(cfg);
  return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() ? 0 : 1;
}
