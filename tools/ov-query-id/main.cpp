// The program's entry: start-up, then the record loop.

#include <unistd.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "tools/ov-query-id/fd_io.h"
#include "tools/ov-query-id/options.h"
#include "tools/ov-query-id/record_loop.h"
#include "tools/ov-query-id/setup.h"

int main(int argc, char** argv) {
  ov::tool::occupyClosedStandardFds();
  ov::config::Config cfg;
  cfg.host.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  ov::tool::initToolConfig(cfg);

  ov::tool::ToolOptions opts;
  ov::tool::ToolSettings settings;
  if (ov::config::Status err = ov::tool::setup(cfg, opts, settings)) {
    const std::string line = err->Message() + "\n";
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
      const ssize_t n = ::write(2, p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    return 1;
  }
  return ov::tool::runRecordLoop(0, 1, 2, settings);
}
