// The tool's start-up with arbitrary arguments and environment. The input
// is a list of NUL-separated pieces: the first byte tells how many of them
// are arguments, the rest are environment entries. Slashes become '_' so
// that no piece can name a file outside the working directory.

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/tool_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::InputReader in(data, size);
  const size_t argCount = in.byte() % 16;
  std::string text(in.rest());
  std::replace(text.begin(), text.end(), '/', '_');

  std::vector<std::string> args, env;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    (args.size() < argCount ? args : env).push_back(text.substr(start, end - start));
    start = end + 1;
  }
  ov::fuzz::runToolSetup(std::move(args), std::move(env));
  return 0;
}
