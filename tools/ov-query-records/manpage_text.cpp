#include "tools/ov-query-records/manpage_text.h"

#include "tools/ov-query-id/manpage.h"

namespace ov::records {

namespace {

constexpr const char* kDescription = R"(.SH DESCRIPTION
.B ov\-query\-records
reads the log of each
.I FILE
in turn, or standard input when no
.I FILE
is given or
.I FILE
is \-, as a log of
.IR FORMAT ,
and writes one record per statement to standard output, ready for
.BR "ov\-query\-id \-\-extra\-fields 4" :
the time, the user, the database and the duration in microseconds, each
ended by a tab, then the statement and a NUL byte. A field the log does
not have is empty.
.PP
The options end at the first argument that is not an option, or after
\-\-; that argument is
.IR FORMAT ,
and every argument after it is a
.IR FILE .
)";

constexpr const char* kRest = R"(.SH FORMATS
.TP
.B mysql\-slow
The MySQL slow query log. Time is the \(lq# Time:\(rq value, carried to the
entries after it until the next (older servers write it only when the second
changes); user is the account of \(lq# User@Host:\(rq; database is the last
\(lquse\ db;\(rq line of the file (a MariaDB \(lqSchema:\(rq header wins for
its entry); duration is Query_time. The server's start\-up banner may stand
anywhere between entries. An entry's text is cut into statements at the
semicolons that end them (not those inside quotes, comments or stored
program bodies); the entry's duration goes with its first statement only.
Administrator commands are not statements.
.SH RECORDS
Each record is
.IR time ,
tab,
.IR user ,
tab,
.IR database ,
tab,
.I duration
(decimal microseconds, or nothing), tab,
.IR statement ,
NUL. Texts are the log's own, except that a tab, line feed, carriage return
or NUL inside a field is written as a space (it would shift the fields or
break the filter's output line), and a NUL inside a statement is written as a
space (it would end the record; the digest takes both as white space, so the
query ID is the same).
.SH LIVE LOGS
A record is written as soon as its entry is known to be complete: at the
start of the next entry, at the end of the input, or when the format marks
an entry's end. Output is flushed whenever the input has nothing more to
read at once, so a pipe from
.B tail \-f
gives each record as it comes. When such an input has been quiet for
.BR \-flush\-after ,
entries that look complete as they stand are written as well (a slow\-log
entry whose statement ends with \(lq;\(rq).
.SH ERRORS
A line or entry that cannot be read is reported on standard error as
\(lq\fISOURCE\fR:\fILINE\fR: ...\(rq, where
.I SOURCE
is the file name as given (\(lq<stdin>\(rq for standard input) and
.I LINE
the line where the entry starts, and skipped; the rest is still converted.
A statement (or entry) longer than
.B \-max\-statement\-length
bytes is reported and skipped without being kept, so memory stays bounded
on any input.
.SH CONFIGURATION
Every option can also be given as an environment variable OV_RECORDS_
followed by the option name in upper case with hyphens as underscores
(OV_RECORDS_MAX_STATEMENT_LENGTH), in JSON configuration files named by
.B \-config\-file
and as parameters of AWS Systems Manager Parameter Store under the paths of
.BR \-parameter\-store\-prefix ,
in that order of strength after the command line.
.SH FILES
.TP
.I /etc/orvanta/ov\-query\-records.conf
Default configuration file; silently skipped when missing unless named explicitly.
.SH EXIT STATUS
.TP
.B 0
Every entry was converted (also when the reader of the output went away
first), or a request that prints and stops was served.
.TP
.B 1
A start\-up error, an entry or line that was skipped, a
.I FILE
that could not be opened or read, or an error writing the output other than
its reader going away. The other entries and files are still converted.
.SH EXAMPLES
The query shapes of a slow log that cost the most time, with how often each
ran:
.PP
.RS
.nf
ov\-query\-records mysql\-slow slow.log |
    ov\-query\-id \-\-mode mysql \-\-extra\-fields 4 \-\-show\-digest |
    awk \-F \(aq\et\(aq \(aq{ n[$5]++; t[$5] += $4; d[$5] = $6 }
        END { for (id in n) print t[id], n[id], id, d[id] }\(aq |
    sort \-rn | head
.fi
.RE
.PP
A live slow log, converted as it grows:
.PP
.RS
.nf
tail \-f /var/log/mysql/slow.log | ov\-query\-records mysql\-slow |
    ov\-query\-id \-\-mode mysql \-\-extra\-fields 4
.fi
.RE
.SH SEE ALSO
.BR ov\-query\-id (1),
.BR tail (1)
)";

}  // namespace

std::string manPage(const config::Config& cfg) {
  return tool::manPage(cfg, tool::ManPageText{"convert database logs into query records",
                                              "[\\fIoptions\\fR] \\fIFORMAT\\fR [\\fIFILE\\fR...]", kDescription,
                                              "", kRest});
}

}  // namespace ov::records
