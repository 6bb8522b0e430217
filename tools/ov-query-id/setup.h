#pragma once

// Start-up of the tool: registers its options, has every configuration
// source parsed, serves help-secret and license, and turns the values into
// the record loop's settings and the engine that digests the records.

#include "config/config.h"
#include "tools/ov-query-id/options.h"
#include "tools/ov-query-id/tool_settings.h"

namespace ov::tool {

// Registers the digest options, runs baseSetup, then fills settings, its
// engine included. Returns the first error.
config::Status setup(config::Config& cfg, ToolOptions& opts, ToolSettings& settings);

// Registers the base options and parses all sources; help-secret prints the
// full usage and license the licence text, each ending the process.
config::Status baseSetup(config::Config& cfg, ToolOptions& opts);

// Sends the listings that print and stop (version, build version, help,
// JSON help, help-secret, license) to outFd and makes their exit report a
// failed write as the record loop does: one line on errFd and status 1
// instead of 0. A reader that went away is no failure (status 0, no line),
// which needs SIGPIPE ignored.
void reportListingWriteErrors(config::Config& cfg, int outFd, int errFd);

}  // namespace ov::tool
