// The program's entry: start-up, then the record loop over the files named
// after the options (standard input when there are none).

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
    ov::tool::writeAll(2, err->Message() + "\n");
    return 1;
  }
  return ov::tool::runRecordLoop(cfg.flags().Rest(), 0, 1, 2, settings);
}
