// Prints a shell completion of ov-query-records (bash, zsh or fish), built
// from its option registry and its list of formats.

#include <cstdio>
#include <string_view>

#include "logs/reader.h"
#include "tools/ov-query-id/completions.h"
#include "tools/ov-query-records/options.h"

// The shell name is checked before anything is built, so a wrong count of arguments, which leaves
// it empty, ends in the usage line and status 2.
int main(int argc, char** argv) {
  const std::string_view shell = argc == 2 ? argv[1] : "";
  if (shell != "bash" && shell != "zsh" && shell != "fish") {
    std::fputs("usage: ov-query-records-completions bash|zsh|fish\n", stderr);
    return 2;
  }
  ov::config::Config cfg;
  ov::records::initRecordsConfig(cfg);
  ov::records::RecordsOptions opts;
  // Stays in scope until the script is built, because the registry is handed pointers to these
  // options, not copies.
  auto declarations = ov::records::recordsDeclarations(opts);
  ov::records::addDeclarations(cfg, declarations);
  ov::tool::CompletionTarget target{"ov-query-records", {}, "log format"};
  for (const ov::logs::Format& f : ov::logs::formats()) target.firstArgument.emplace_back(f.name);
  // The check at the top has left only three names, so the last branch can only be fish.
  const std::string script = shell == "bash" ? ov::tool::bashCompletion(cfg, target)
                             : shell == "zsh" ? ov::tool::zshCompletion(cfg, target)
                                              : ov::tool::fishCompletion(cfg, target);
  return std::fwrite(script.data(), 1, script.size(), stdout) == script.size() ? 0 : 1;
}
