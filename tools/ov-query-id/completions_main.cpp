// Prints a shell completion of ov-query-id (bash, zsh or fish), built from
// its option registry.

#include <cstdio>
#include <string_view>

#include "tools/ov-query-id/completions.h"
#include "tools/ov-query-id/options.h"

int main(int argc, char** argv) {
  // The count is checked before argv[1] is read; a wrong count leaves an empty name, which matches
  // no shell and leads to the usage line.
  const std::string_view shell = argc == 2 ? argv[1] : "";
  if (shell != "bash" && shell != "zsh" && shell != "fish") {
    std::fputs("usage: ov-query-id-completions bash|zsh|fish\n", stderr);
    return 2;
  }
  ov::config::Config cfg;
  ov::tool::initToolConfig(cfg);
  ov::tool::ToolOptions opts;
  ov::tool::Declarations digest = ov::engine::digestDeclarations(opts);
  ov::tool::Declarations base = ov::tool::baseDeclarations(opts);
  // Both sets of options must be registered before a script is built, since the builders see only
  // what cfg holds.
  cfg.AddMultiple(digest.options());
  cfg.AddMultiple(base.options());
  const std::string script = shell == "bash" ? ov::tool::bashCompletion(cfg)
                             : shell == "zsh" ? ov::tool::zshCompletion(cfg)
                                              : ov::tool::fishCompletion(cfg);
  // The status is 1 when fwrite accepts fewer bytes than the script has.
  return std::fwrite(script.data(), 1, script.size(), stdout) == script.size() ? 0 : 1;
}
