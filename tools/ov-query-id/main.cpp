// The program's entry: start-up, then the record loop over the files named
// after the options (standard input when there are none).

#include <csignal>

#include "config/config.h"
#include "tools/ov-query-id/fd_io.h"
#include "tools/ov-query-id/options.h"
#include "tools/ov-query-id/record_loop.h"
#include "tools/ov-query-id/setup.h"

int main(int argc, char** argv) {
  ov::tool::occupyClosedStandardFds();
  // A reader that goes away shows as a failed write (EPIPE), which ends the
  // listings and the record loop quietly, instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  ov::config::Config cfg;
  cfg.host.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  ov::tool::initToolConfig(cfg);
  ov::tool::reportListingWriteErrors(cfg, 1, 2);

  ov::tool::ToolOptions opts;
  ov::tool::ToolSettings settings;
  if (ov::config::Status err = ov::tool::setup(cfg, opts, settings)) {
    ov::tool::writeAll(2, err->Message() + "\n");
    return 1;
  }
  return ov::tool::runRecordLoop(cfg.flags().Rest(), 0, 1, 2, settings);
}
