/*
 * Builds a roff manual page by joining fixed prose with entries generated from the option registry
 * of a Config. The two-argument manPage appends title, name, synopsis and description, walks the
 * registry once for public options and once for hidden ones, and ends with the caller's closing
 * sections; the one-argument form supplies the texts of this tool. Names, defaults and usage
 * strings go through roffEscape on the way in, while the ManPageText parts are inserted as they
 * are and so must already be roff. Options have to be registered on the Config before the call, or
 * the page lacks them.
 */
#include "tools/ov-query-id/manpage.h"

#include <algorithm>
#include <cctype>

#include "config/quote.h"

namespace ov::tool {

namespace {

// A raw string, so each backslash reaches roff unchanged. It must start with its own .SH request
// and end with a line feed: manPage appends ".SH OPTIONS" straight after it, and roff takes a
// request only at the start of a line.
constexpr const char* kDescription = R"(.SH DESCRIPTION
.B ov\-query\-id
reads query records from each
.I FILE
in turn, or from standard input when no
.I FILE
is given or
.I FILE
is \-, normalises (digests) the query text
of each by the selected mode, so that queries differing only in literal values,
comments, spacing, letter case, list lengths or the varying parts of names give
the same digest, and writes one line per record: the pass\-through fields, the
64\-bit query ID (the first eight bytes of the MD5 value of the digest, big\-endian)
and, on request, the verb, the digest and the tags found in the query's comments.
.PP
The files are read as one stream of records: the end of each file ends its
last record. The options end at the first argument that is not an option, or
after \-\-; every argument after them is a
.IR FILE .
)";

// Appended straight after the last option entry, so it too starts with a request. The option names
// in it are written by hand and do not follow the registry: renaming an option means changing them
// here as well. A closing parenthesis directly followed by a double quote would end the literal
// early.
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
as \(lq\fISOURCE\fR:\fIN\fR: unable to split fields: ...\(rq and skipped, where
.I SOURCE
is the file name as given (\(lq<stdin>\(rq for standard input) and
.I N
counts the records of that source from 1. A file that cannot be opened is
reported as \(lq\fIFILE\fR: unable to open: ...\(rq and a file that cannot be
read as \(lq\fIFILE\fR:\fIN\fR: error reading input: ...\(rq; the other files
are still read.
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
and a line feed. A line feed, carriage return or tab inside the verb, digest or
tags column is written as a space, so that each record gives one line of the
same columns; the query ID is taken from the digest as it is.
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
error. A member of a configuration file that names no option is skipped with a
warning naming the file and the member; a value that is an array, an object or
null is read as its text form, with a warning (a list is written as one
comma\-separated string); a value that its option refuses stops the start with
a message naming the file and the option.
.SH ENVIRONMENT
.TP
.BI OV_ NAME
Sets the option
.I name
(upper case, underscores for hyphens), for example
.B OV_MODE=redis
or
.BR OV_MAX_DIGEST_LENGTH=4096 .
The command line beats it.
.PP
The parameter store, used only with
.BR \-parameter\-store\-prefix ,
reads its region, credentials and endpoint from the standard AWS variables:
.TP
.BR AWS_REGION ", " AWS_DEFAULT_REGION
The region, the first before the second.
.TP
.BR AWS_ACCESS_KEY_ID ", " AWS_SECRET_ACCESS_KEY ", " AWS_SESSION_TOKEN
Static credentials, tried first.
.TP
.BR AWS_PROFILE ", " AWS_CONFIG_FILE ", " AWS_SHARED_CREDENTIALS_FILE
The profile to use and the shared configuration and credentials files
(default \(ti/.aws/config and \(ti/.aws/credentials).
.TP
.BR AWS_CONTAINER_CREDENTIALS_RELATIVE_URI ", " AWS_CONTAINER_CREDENTIALS_FULL_URI
The container credentials endpoint (ECS, EKS Pod Identity), with
.B AWS_CONTAINER_AUTHORIZATION_TOKEN
or
.B AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE
as its authorization token.
.TP
.BR AWS_EC2_METADATA_DISABLED ", " AWS_EC2_METADATA_SERVICE_ENDPOINT ", " AWS_EC2_METADATA_SERVICE_ENDPOINT_MODE
Whether and where the instance metadata service is asked for credentials
(true disables it; the endpoint, or IPv6 as the mode).
.TP
.BR AWS_WEB_IDENTITY_TOKEN_FILE ", " AWS_ROLE_ARN ", " AWS_ROLE_SESSION_NAME
Web identity (as on EKS with IAM roles for service accounts): the token file,
the role to assume with it and the session name; each falls back to the
profile's key.
.TP
.BR AWS_ENDPOINT_URL_SSM ", " AWS_ENDPOINT_URL_STS ", " AWS_ENDPOINT_URL_SSO
The endpoint of the parameter store, of STS (roles and web identity) and of
the single sign-on portal, before the profile's
.B services
section.
.TP
.BR AWS_ENDPOINT_URL ", " AWS_IGNORE_CONFIGURED_ENDPOINT_URLS
The endpoint of every service without one of its own, before the profile's
.BR endpoint_url ;
true in the second ignores every configured endpoint.
.TP
.B AWS_STS_REGIONAL_ENDPOINTS
.B legacy
calls STS at its global endpoint instead of the region's.
.TP
.B AWS_CA_BUNDLE
A file of certificate authorities to trust instead of the system's.
.TP
.B AWS_MAX_ATTEMPTS
How many times a request is tried, 1 to 10.
.SH FILES
.TP
.I /etc/orvanta/ov\-query\-id.conf
Default configuration file; silently skipped when missing unless named explicitly.
.SH EXIT STATUS
.TP
.B 0
All input was read (also when the reader of the output went away first), or a
request that prints and stops (version, help, license) was served. Records that
could not be split or digested are reported on standard error and do not
change the status.
.TP
.B 1
A start\-up error (a bad option, configuration file or parameter store), a
.I FILE
that could not be opened, or a read error. After an unopenable or unreadable
file the other files are still read. Also any error writing the output, the
records or a listing alike, other than its reader going away (such as a full
disk), reported as \(lq<stdout>: error writing output: ...\(rq.
.SH EXAMPLES
Query IDs, verbs and digests of Redis command lines, one per line:
.PP
.RS
.nf
printf \(aqGET user:1000\en\(aq | ov\-query\-id \-\-mode redis \-\-record\-sep 0x0a \e
    \-\-show\-verb \-\-show\-digest
.fi
.RE
.PP
MySQL statements kept NUL\-separated in files, read in order as one stream:
.PP
.RS
.nf
ov\-query\-id \-\-mode mysql \-\-show\-digest queries\-1.nul queries\-2.nul
.fi
.RE
.PP
A log of tab\-separated lines whose first two fields (time and client) are
passed through, with the digest and the tags of each query:
.PP
.RS
.nf
ov\-query\-id \-\-mode pgsql \-\-record\-sep 0x0a \-\-extra\-fields 2 \e
    \-\-show\-digest \-\-show\-tags < queries.log
.fi
.RE
.PP
Query IDs in base 10 rather than hexadecimal, from standard input:
.PP
.RS
.nf
ov\-query\-id \-\-decimal < queries.nul
.fi
.RE
.PP
Options from the environment and from the parameter store:
.PP
.RS
.nf
OV_MODE=pgsql AWS_REGION=eu\-west\-1 \e
    ov\-query\-id \-\-parameter\-store\-prefix /ov\-query\-id/ < queries.nul
.fi
.RE
.PP
Every option with its current value, the digest rules included:
.PP
.RS
.nf
ov\-query\-id \-\-help\-secret
.fi
.RE
.SH SEE ALSO
.BR aws (1),
.BR cat (1),
.BR xargs (1)
)";

// Writes one option as a tagged paragraph: .TP makes the next line the tag and the usage below it
// the indented body. .BR sets its arguments in turn in bold and roman, so the name is bold and the
// default is not. For mode with the default mssql the tag line is .BR \-mode " = \(dqmssql\(dq".
void optionEntry(std::string& out, const config::Flag& f) {
  // The second argument stands in quotes because it contains spaces. The quotes that config::quote
  // puts around the default have to be escaped, or they would end that argument early.
  out += ".TP\n.BR \\-" + roffEscape(f.Name) + " \" = " + roffEscape(config::quote(f.DefValue)) +
         "\"\n" + roffEscape(f.Usage) + "\n";
}

}  // namespace

// Copies the text byte by byte, replacing the characters roff would interpret; other bytes, UTF-8
// included, pass unchanged. Apply it once only: a second pass would escape the backslashes of the
// first. The leading-character guard looks at the start of the text alone, so it suits text of a
// single line.
std::string roffEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      // \e prints a backslash; a bare one would start an escape sequence and take the characters
      // after it along, so a\b is written as a\eb.
      out += "\\e";
    } else if (c == '-') {
      // A plain hyphen may be typeset as a typographic hyphen, which breaks searching for an
      // option name or copying it from the page; \- stays a minus sign.
      out += "\\-";
    } else if (c == '"') {
      // Written by name so that the text can also stand inside a quoted macro argument.
      out += "\\(dq";
    } else {
      out.push_back(c);
    }
  }
  // A line starting with a dot or an apostrophe would be read as a request and vanish from the
  // page. The zero-width \& in front makes it text again: .start becomes \&.start. The test for
  // empty comes first because out[0] is looked at next.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Supplies the line feeds after summary and synopsis itself, but adds none after description or
// rest. hiddenOptions is used only when cfg.hidden has entries.
std::string manPage(const config::Config& cfg, const ManPageText& text) {
  // Both passes over the registry use this same test, once negated, so a visited option lands in
  // one of the two lists and never in both. A name in cfg.hidden that is not registered gives no
  // entry.
  const auto isHidden = [&](const std::string& name) {
    return std::find(cfg.hidden.begin(), cfg.hidden.end(), name) != cfg.hidden.end();
  };
  std::string title = cfg.Name;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF. Escaping follows the upper-casing, as the other order would also change letters
  // inside the escapes, such as \e.
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The arguments of .TH go by position: title, section, date, source, manual. The empty quoted
  // date holds its place; without it the name and version would be taken for the date.
  std::string out = ".TH " + roffEscape(title) + " 1 \"\" \"" + roffEscape(cfg.Name + " " + cfg.Version.String()) +
                    "\" \"User Commands\"\n";
  // The "name \- summary" form on one line is what the manual page indexers behind whatis and
  // apropos look for.
  out += ".SH NAME\n" + roffEscape(cfg.Name) + " \\- " + text.summary + "\n";
  out += ".SH SYNOPSIS\n.B " + roffEscape(cfg.Name) + "\n" + text.synopsis + "\n";
  out += text.description;
  // The quotes can stay plain here, since these are text lines and not macro arguments.
  out += ".SH OPTIONS\nAn option may be written after one dash or two, with its value after \"=\" or\n"
         "as the next argument (booleans take only the \"=\" form). Defaults are shown quoted.\n";
  cfg.flags().VisitAll([&](const config::Flag& f) {
    if (!isHidden(f.Name)) optionEntry(out, f);
  });
  // Without hidden options the subsection is left out, heading included. hiddenOptions completes
  // the sentence started here, so it has to read on after the semicolon and bring its own full
  // stop.
  if (!cfg.hidden.empty()) {
    out += ".SS Further options\nLeft out of \\-help and listed by \\-help\\-secret; " + text.hiddenOptions + "\n";
    cfg.flags().VisitAll([&](const config::Flag& f) {
      if (isHidden(f.Name)) optionEntry(out, f);
    });
  }
  out += text.rest;
  return out;
}

// The five texts are matched to the ManPageText fields by position, and all of them are strings,
// so two in the wrong order would still compile and put the text in the wrong section.
std::string manPage(const config::Config& cfg) {
  return manPage(cfg, ManPageText{"turn database query texts into stable query identifiers",
                                  "[\\fIoptions\\fR] [\\fIFILE\\fR...]", kDescription, "the digest rules.", kRest});
}

}  // namespace ov::tool
