// Prints the manual page of ov-query-id, built from its option registry.

#include <cstdio>

#include "tools/ov-query-id/manpage.h"
#include "tools/ov-query-id/options.h"

int main() {
  ov::config::Config cfg;
  ov::tool::initToolConfig(cfg);
  ov::tool::ToolOptions opts;
  ov::tool::Declarations digest = ov::engine::digestDeclarations(opts);
  ov::tool::Declarations base = ov::tool::baseDeclarations(opts);
  cfg.AddMultiple(digest.options());
  cfg.AddMultiple(base.options());
  const std::string page = ov::tool::manPage(cfg);
  return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() ? 0 : 1;
}
