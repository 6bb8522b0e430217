/*
 * Takes the converter from raw arguments to checked settings: options are registered and parsed,
 * then FORMAT and the files are split off, and the reader settings are tried out.
 */
#include "tools/ov-query-records/setup.h"

#include <memory>

#include "tools/ov-query-id/license.h"

namespace ov::records {

config::Status setup(config::Config& cfg, RecordsOptions& opts, RecordsSettings& settings,
                     std::span<const std::string>& files) {
  auto declarations = recordsDeclarations(opts);
  addDeclarations(cfg, declarations);
  if (config::Status err = cfg.Parse()) return err;
  if (opts.license) {
    cfg.host.writeOut(std::string(tool::licenseText()) + "\n");
    cfg.host.exit(0);
    return std::nullopt;
  }

  const std::vector<std::string>& rest = cfg.flags().Rest();
  if (rest.empty()) return config::fail("missing FORMAT, one of: " + logs::formatNames());
  settings.format = rest.front();
  // A view into the list that Rest() returned, valid only as long as that list; for "csv a.log
  // b.log" it covers the last two.
  files = std::span<const std::string>(rest).subspan(1);

  std::string error;
  if (!logs::settingsFromOptions(opts, settings.reader, error)) return config::fail(error);
  // A reader is made here once, so that a format or setting it refuses
  // stops the start rather than the first file.
  if (!logs::makeReader(settings.format, settings.reader, error)) return config::fail(error);
  // Checked before the cast, which rounds toward zero and could hide a small negative value; poll
  // would take a negative wait as endless.
  if (opts.flushAfter.count() < 0) return config::fail("invalid value for flag -flush-after: must not be negative");
  settings.flushAfter = std::chrono::duration_cast<std::chrono::milliseconds>(opts.flushAfter);
  return std::nullopt;
}

}  // namespace ov::records
