/*
 * Builds the roff source of the converter's manual page from two sources: fixed prose held here
 * and the option registry passed in by the caller. The prose is split in two constants, one for
 * the description and one for the sections from FORMATS to SEE ALSO, and manPage hands both to the
 * shared page builder together with the summary and synopsis. Nothing is read or written here; the
 * page comes back as one string. The prose repeats facts that other code decides, such as the
 * field order and exit statuses, so a change there needs one here too.
 */
#include "tools/ov-query-records/manpage_text.h"

#include "tools/ov-query-id/manpage.h"

namespace ov::records {

namespace {

// A raw string, so each backslash reaches roff as typed: \- gives a minus sign that can be copied
// into a shell, where a bare - may be set as a hyphen. A line that starts with a dot is a roff
// request, which is why font changes such as .I FILE stand on lines of their own and prose must
// not begin a line with a dot. The text opens directly after the parenthesis, so no blank line
// comes before .SH, and it ends with a line feed, so whatever follows starts on a new line.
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

// Here \e prints a backslash, so \ex20 shows as \x20, and \(aq prints a straight quote, so the awk
// example can be pasted into a shell. That example depends on the record layout: with four fields
// passed through, $4 is the duration, $5 the query ID and $6 the digest, so t[$5] += $4 sums time
// per query ID. Adding a field to the records would shift all three. The OV_RECORDS_ prefix and
// the path under FILES repeat the values that initRecordsConfig presets, and must change with
// them.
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
.TP
.BR pgsql\-csvlog ", " pgsql\-jsonlog
PostgreSQL's csvlog and jsonlog. The statements are those of the LOG
messages \(lqstatement: ...\(rq (log_statement) and
\(lqexecute NAME: ...\(rq (the extended protocol), with or without
\(lqduration: N ms\(rq
before them (log_min_duration_statement); parse and bind steps, a duration
alone, errors and other messages give none. Time is log_time (timestamp),
user user_name (user), database database_name (dbname).
.TP
.B pgsql\-stderr
PostgreSQL's stderr log, each message a line that starts with the
server's log_line_prefix, given as
.B \-log\-line\-prefix
(the server's default, \(lq%m [%p] \(rq, by default), its further lines
starting with a tab. %m, %t and %s read time stamps, %n an epoch time stamp,
%p, %P, %l and %x numbers, %c a session ID, %e a SQLSTATE; the text escapes
(%u, %d, %a, %h, %r, %b, %i, %v, %Q) read up to the literal text that
follows them, or up to the next space; padding is allowed and %q ends the
prefix of processes without a session. Time is %m, else %n, else %t; user
is %u, database %d. Statements as in csvlog. A message is complete at the
next one, at the end of the input or when a live input pauses.
.TP
.B redis\-monitor
The output of Redis MONITOR (and of redis\-cli monitor). Time is the time
stamp, database the database number; there is no user and no duration.
The command is written as the redis mode of
.B ov\-query\-id
reads it: the arguments joined by spaces, each as the bytes it stands for,
except that a space inside an argument is written \ex20, a backslash \e\e,
a control byte \en, \er, \et, \ea, \eb or \exHH, and an empty argument
\(dq\(dq, so that the command has one word per argument:
\(lq"SET" "greeting" "hello world"\(rq gives
\(lqSET greeting hello\ex20world\(rq.
.TP
.B mssql\-xe
SQL Server Extended Events as event XML, as
sys.fn_xe_file_target_read_file gives them or a ring buffer target holds
them: <event> elements anywhere in the input. The statements are those of
sql_batch_completed (batch_text), sql_statement_completed and rpc_completed
(statement; the sql_text action where they were not collected). Time is the
event's timestamp; user the username action (else server_principal_name,
session_server_principal_name, nt_username or session_nt_username);
database the database_name action or data; duration the duration data. The
input must be UTF\-8.
.TP
.B csv
Comma\-separated values with a header row (RFC 4180: quoted fields may hold
commas, quotes and line feeds).
.B \-query\-field
names the statement's column;
.BR \-time\-field ,
.BR \-user\-field ,
.B \-database\-field
and
.B \-duration\-field
those of the fields (none by default), and
.B \-duration\-unit
the duration's unit (s, ms or us).
.TP
.B jsonl
JSON lines: one object per line, its members named by the same options as
for csv. A string is taken as it is, a number as written, null as absent.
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
query ID is the same, but for a NUL inside a quoted name, which the servers
do not allow).
.SH LIVE LOGS
A record is written as soon as its entry is known to be complete: at the
start of the next entry, at the end of the input, or when the format marks
an entry's end. Output is flushed whenever the input has nothing more to
read at once, so a pipe from
.B tail \-f
gives each record as it comes. When such an input has been quiet for
.BR \-flush\-after ,
entries that look complete as they stand are written as well (a slow\-log
entry whose statement ends with \(lq;\(rq, a PostgreSQL stderr message). The
other formats mark an entry's end themselves: a line, a CSV row, an
</event>.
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

// Reads the registry as it stands at the call, so initRecordsConfig and addDeclarations must both
// have run on cfg before; an option declared later would not be on the page. No parsing is needed
// for this, as the page describes the options and not the values of a run.
std::string manPage(const config::Config& cfg) {
  // The initializer is positional, so the order of these texts matters: swapping two of them would
  // still compile and put prose in the wrong section. The synopsis is an ordinary string literal,
  // unlike the two constants, so its backslashes are doubled: \\fI reaches roff as \fI, which
  // switches to italics, and \\fR switches back to roman.
  return tool::manPage(cfg, tool::ManPageText{"convert database logs into query records",
                                              "[\\fIoptions\\fR] \\fIFORMAT\\fR [\\fIFILE\\fR...]", kDescription,
                                              "", kRest});
}

}  // namespace ov::records
