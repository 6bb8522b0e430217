/*
 * Carries the command line and the other sources through to a ready engine: setup registers the
 * digest options, baseSetup adds the base ones and parses, and the parsed values then fill the
 * settings. initToolConfig has to run first to name the tool and its sources.
 * reportListingWriteErrors swaps the host's write and exit hooks, so it must come before the parse
 * that may call them.
 */
#include "tools/ov-query-id/setup.h"

#include <memory>

#include "engine/engine.h"
#include "tools/ov-query-id/fd_io.h"
#include "tools/ov-query-id/license.h"
#include "tools/ov-query-id/output.h"

namespace ov::tool {

extern const char kBuildStamp[];

namespace {

void fillToolSettings(const ToolOptions& o, ToolSettings& s) {
  s.recordSep = o.recordSep.Get();
  s.fieldSep = o.fieldSep.Get();
  s.extraFields = o.extraFields;
  s.decimal = o.decimal;
  s.showDigest = o.showDigest;
  s.showVerb = o.showVerb;
  s.showTags = o.showTags;
  s.threads = o.threads;
}

}  // namespace

config::Status baseSetup(config::Config& cfg, ToolOptions& opts) {
  Declarations base = baseDeclarations(opts);
  cfg.AddMultiple(base.options());
  if (config::Status err = cfg.Parse()) return err;
  // help-secret wins when both are requested.
  if (opts.helpSecret) {
    cfg.Usage(true);
    cfg.host.exit(0);
  } else if (opts.license) {
    cfg.host.writeOut(std::string(licenseText()) + "\n");
    cfg.host.exit(0);
  }
  return std::nullopt;
}

config::Status setup(config::Config& cfg, ToolOptions& opts, ToolSettings& settings) {
  Declarations digest = engine::digestDeclarations(opts);
  // Added before baseSetup, which parses: an option registered later would be unknown to the
  // parser.
  cfg.AddMultiple(digest.options());
  if (config::Status err = baseSetup(cfg, opts)) return err;

  fillToolSettings(opts, settings);
  std::string error;
  // Comes last since it needs the parsed options; on failure the other settings are already
  // filled.
  settings.engine = engine::Engine::create(opts, error);
  if (!settings.engine) return config::fail(error);
  return std::nullopt;
}

void reportListingWriteErrors(config::Config& cfg, int outFd, int errFd) {
  struct Written {
    WriteStatus status = WriteStatus::Ok;
    int error = 0;
  };
  // Shared by both hooks, which outlive this call.
  auto written = std::make_shared<Written>();
  cfg.host.writeOut = [written, outFd](std::string_view text) {
    // After a failed write nothing more is written, so the listing is never
    // left with a hole in its middle.
    if (written->status == WriteStatus::Ok) written->status = writeAll(outFd, text, &written->error);
  };
  // previousExit is captured before the assignment, so the new hook ends in the old one.
  cfg.host.exit = [written, errFd, previousExit = cfg.host.exit](int status) {
    if (status == 0 && written->status == WriteStatus::Failed) {
      writeAll(errFd, writeErrorLine(written->error));
      status = 1;
    }
    previousExit(status);
  };
}

void initToolConfig(config::Config& cfg) {
  cfg.Name = "ov-query-id";
  cfg.Version = OV_QUERY_ID_VERSION;
  cfg.Synopsis =
      "a filter that turns database query texts into stable query IDs.\n\n"
      "Usage: ov-query-id [options] [FILE...]\n"
      "Reads the records of each FILE in turn, or of standard input when no FILE is given or FILE is -.";
  cfg.ConfigFile = "/etc/orvanta/ov-query-id.conf";
  cfg.EnvPrefix = "OV";
  cfg.ParameterStorePrefix.clear();
  cfg.BuildVersion = kBuildStamp;
  // Init comes after the fields, whose values become the defaults; a later change shows only as a
  // current value.
  cfg.Init();
}

}  // namespace ov::tool
