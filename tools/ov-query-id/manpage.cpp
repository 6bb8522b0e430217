#include "tools/ov-query-id/manpage.h"

#include <algorithm>

#include "config/quote.h"

namespace ov::tool {

namespace {

constexpr const char* kDescription = R"(.SH DESCRIPTION
.B ov\-query\-id
reads query records from standard input, normalises (digests) the query text
of each by the selected mode, so that queries differing only in literal values,
comments, spacing, letter case, list lengths or the varying parts of names give
the same digest, and writes one line per record: the pass\-through fields, the
64\-bit query ID (the first eight bytes of the MD5 value of the digest, big\-endian)
and, on request, the verb, the digest and the tags found in the query's comments.
)";

constexpr const char* kRest = R"(.SH RECORD FORMAT
Records are separated by the byte of
.B \-record\-sep
(default NUL); the separator after the last record may be missing. Each record
starts with
.B \-extra\-fields
pass\-through fields, each ended by the byte of
.B \-field\-sep
(default TAB); the rest of the record is the query text. Empty records are
skipped. A record with too few field separators is reported on standard error
as \(lq<stdin>:N: unable to split fields: ...\(rq and skipped.
.SH OUTPUT
One line per record: the pass\-through fields unchanged (each still ended by its
separator), the query ID as sixteen lower\-case hexadecimal digits (base 10 with
.BR \-decimal ),
then, each preceded by the field separator, the verb
.RB ( \-show\-verb ),
the digest
.RB ( \-show\-digest )
and the tags as name:value pairs joined by commas
.RB ( \-show\-tags ),
and a line feed. A line feed or carriage return inside the verb, digest or tags
column is written as a space, so that each record gives one line; the query ID
is taken from the digest as it is.
.SH CONFIGURATION
Every option can also be given as an environment variable OV_ followed by the
option name in upper case with hyphens as underscores (OV_MAX_DIGEST_LENGTH),
in JSON configuration files named by
.B \-config\-file
(an object whose members are option names), and as parameters of AWS Systems
Manager Parameter Store under the paths of
.BR \-parameter\-store\-prefix .
The command line beats the environment, which beats the files (an earlier file
beats a later one), which beat the parameter store. An environment variable or
parameter whose value the option refuses is ignored with a warning on standard
error.
.SH FILES
.TP
.I /etc/orvanta/ov\-query\-id.conf
Default configuration file; silently skipped when missing unless named explicitly.
.SH EXIT STATUS
0 at end of input, also when the reader of the output goes away, and after a
request that prints and stops (version, help, license); 1 after a start\-up
error, a read error or any other error writing the output (such as a full disk),
which is reported as \(lq<stdout>: error writing output: ...\(rq.
)";

void optionEntry(std::string& out, const config::Flag& f) {
  out += ".TP\n.BR \\-" + roffEscape(f.Name) + " \" = " + roffEscape(config::quote(f.DefValue)) +
         "\"\n" + roffEscape(f.Usage) + "\n";
}

}  // namespace

std::string roffEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (c == '"') {
      out += "\\(dq";
    } else {
      out.push_back(c);
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string manPage(const config::Config& cfg) {
  const auto isHidden = [&](const std::string& name) {
    return std::find(cfg.hidden.begin(), cfg.hidden.end(), name) != cfg.hidden.end();
  };
  std::string out = ".TH OV\\-QUERY\\-ID 1 \"\" \"" + roffEscape(cfg.Name + " " + cfg.Version.String()) +
                    "\" \"User Commands\"\n";
  out += ".SH NAME\n" + roffEscape(cfg.Name) +
         " \\- turn database query texts into stable query identifiers\n";
  out += ".SH SYNOPSIS\n.B " + roffEscape(cfg.Name) + "\n[\\fIoptions\\fR] < \\fIrecords\\fR\n";
  out += kDescription;
  out += ".SH OPTIONS\nAn option may be written after one dash or two, with its value after \"=\" or\n"
         "as the next argument (booleans take only the \"=\" form). Defaults are shown quoted.\n";
  cfg.flags().VisitAll([&](const config::Flag& f) {
    if (!isHidden(f.Name)) optionEntry(out, f);
  });
  out += ".SS Further options\nLeft out of \\-help and listed by \\-help\\-secret; the digest rules.\n";
  cfg.flags().VisitAll([&](const config::Flag& f) {
    if (isHidden(f.Name)) optionEntry(out, f);
  });
  out += kRest;
  return out;
}

}  // namespace ov::tool
