#pragma once

#include <string>

#include "config/config.h"

namespace ov::tool {

// The parts of a manual page that are not taken from the option registry,
// in roff.
struct ManPageText {
  std::string summary;        // the NAME line after the dash
  std::string synopsis;       // the SYNOPSIS after the program name
  std::string description;    // from .SH DESCRIPTION on, up to the options
  std::string hiddenOptions;  // what the hidden options are, ending the line that introduces them
  std::string rest;           // the sections after the options
};

// A manual page (roff) with the options taken from the registry of cfg:
// public options first, then the hidden ones.
std::string manPage(const config::Config& cfg, const ManPageText& text);

// The manual page of ov-query-id.
std::string manPage(const config::Config& cfg);

// Text escaped for roff: backslashes, hyphens and a leading dot or quote.
std::string roffEscape(const std::string& text);

}  // namespace ov::tool
