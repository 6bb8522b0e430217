// Writes the documentation's table of Redis commands from the command
// tables: to standard output, or with --update FILE into FILE between its
// table markers.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "digest/redis/command_table_doc.h"

// Exits with 0 on success, 1 when reading, writing or finding the markers fails, and 2 on wrong
// arguments.
int main(int argc, char** argv) {
  const std::string usage = "usage: ov-query-id-redis-commands [--update FILE]\n";
  if (argc == 1) {
    std::cout << ov::redis::commandTableMarkdown();
    // The flush makes a failed write show in the exit status.
    return std::cout.flush() ? 0 : 1;
  }
  if (argc != 3 || std::string(argv[1]) != "--update") {
    std::cerr << usage;
    return 2;
  }
  const std::string path = argv[2];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << path << ": cannot be read\n";
    return 1;
  }
  const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<std::string> updated = ov::redis::withCommandTable(document);
  if (!updated) {
    std::cerr << path << ": the table markers are missing\n";
    return 1;
  }
  // An up-to-date file is left untouched, its modification time included.
  if (*updated == document) return 0;
  // Written beside the target, so that rename stays within one directory and readers of path see
  // the old or the new document, not a partial one.
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << *updated;
    if (!out.flush()) {
      std::cerr << temp << ": cannot be written\n";
      return 1;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::cerr << path << ": cannot be replaced\n";
    return 1;
  }
  return 0;
}
