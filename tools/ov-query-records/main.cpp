// The converter's entry: start-up, then each log read and written as
// records.

#include <csignal>

#include "config/config.h"
#include "tools/ov-query-id/fd_io.h"
#include "tools/ov-query-id/setup.h"
#include "tools/ov-query-records/convert.h"
#include "tools/ov-query-records/setup.h"

int main(int argc, char** argv) {
  ov::tool::occupyClosedStandardFds();
  // A reader that goes away shows as a failed write (EPIPE), which ends the
  // run quietly, instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  ov::config::Config cfg;
  cfg.host.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  ov::records::initRecordsConfig(cfg);
  ov::tool::reportListingWriteErrors(cfg, 1, 2);

  ov::records::RecordsOptions opts;
  ov::records::RecordsSettings settings;
  std::span<const std::string> files;
  if (ov::config::Status err = ov::records::setup(cfg, opts, settings, files)) {
    ov::tool::writeAll(2, err->Message() + "\n");
    return 1;
  }
  return ov::records::runConverter(files, 0, 1, 2, settings);
}
