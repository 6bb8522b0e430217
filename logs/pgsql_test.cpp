// The PostgreSQL readers: the statement messages, csvlog, jsonlog and
// stderr logs with their log_line_prefix.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/line_prefix.h"
#include "logs/pgsql_message.h"
#include "logs/test_support.h"

namespace ov::logs {
namespace {

using testing::check;
using testing::readChecked;

// Durations are in milliseconds in the message and microseconds in the result: 0.212 becomes 212,
// and 0.0005, half a microsecond, rounds up to 1. An execute name may hold spaces and a slash,
// since it runs to the first ": ". A duration that is not a number, such as "soon", rejects the
// message even though a statement follows it. In the rows that expect false, the text and duration
// are fillers that the loop does not compare.
TEST(PgsqlMessage, StatementsAndTheirDurations) {
  const struct Case {
    const char* message;
    bool statement;
    const char* text;
    int64_t duration;
  } cases[] = {
      {"statement: SELECT 1", true, "SELECT 1", kNoDuration},
      {"duration: 0.212 ms  statement: SELECT 1", true, "SELECT 1", 212},
      {"duration: 1500.000 ms  statement: SELECT\n1", true, "SELECT\n1", 1500000},
      {"execute S_1: SELECT $1", true, "SELECT $1", kNoDuration},
      {"execute <unnamed>: SELECT $1", true, "SELECT $1", kNoDuration},
      {"duration: 0.050 ms  execute fetch from S_1/C_2: SELECT a FROM t", true, "SELECT a FROM t", 50},
      {"duration: 0.0005 ms  statement: x", true, "x", 1},
      {"duration: 0.100 ms", false, "", 0},
      {"duration: 0.100 ms  parse <unnamed>: SELECT 1", false, "", 0},
      {"duration: 0.100 ms  bind S_1: SELECT 1", false, "", 0},
      {"duration: soon ms  statement: SELECT 1", false, "", 0},
      {"checkpoint starting: time", false, "", 0},
      {"execute S_1 without a colon", false, "", 0},
  };
  for (const Case& c : cases) {
    PgsqlStatement s;
    ASSERT_EQ(pgsqlStatementOf(c.message, s), c.statement) << c.message;
    if (!c.statement) continue;
    EXPECT_EQ(s.text, c.text) << c.message;
    EXPECT_EQ(s.durationUs, c.duration) << c.message;
  }
}

// The columns after the message: eight empty ones, then four more, which with the 14 of csvRow
// make 26.
const std::string kTail = ",,,,,,,,,\"psql\",\"client backend\",,0\n";

// severity and message go in as raw CSV, so the caller writes the quotes around a message and
// doubles those inside it. The row ends with the line feed of kTail, so rows can be joined
// directly.
std::string csvRow(const std::string& severity, const std::string& message, const std::string& user = "\"app\"") {
  return "2024-03-01 10:00:00.123 UTC," + user +
         ",\"shop\",12345,\"10.0.0.5:51234\",65e1a8f0.3039,1,\"SELECT\",2024-03-01 09:59:00 UTC,3/42,0," +
         severity + ",00000," + message + kTail;
}

TEST(PgsqlCsvlog, ReadsStatementMessages) {
  check("pgsql-csvlog",
        {
      {"a statement with its duration",
       csvRow("LOG", "\"duration: 0.212 ms  statement: SELECT * FROM orders WHERE id = 42\""),
       {"1|2024-03-01 10:00:00.123 UTC|app|shop|212|SELECT * FROM orders WHERE id = 42"}},
      {"quoted commas, quotes and line feeds",
       csvRow("LOG", "\"statement: SELECT 'a,b', \"\"x\"\"\nFROM t\"") + csvRow("LOG", "\"statement: SELECT 2\""),
       {"1|2024-03-01 10:00:00.123 UTC|app|shop||SELECT 'a,b', \"x\"\nFROM t",
        "3|2024-03-01 10:00:00.123 UTC|app|shop||SELECT 2"}},
      {"execute, and the messages that are not statements",
       csvRow("LOG", "\"duration: 0.010 ms  parse <unnamed>: SELECT $1\"") +
           csvRow("LOG", "\"execute <unnamed>: SELECT $1\"") +
           csvRow("ERROR", "\"relation \"\"x\"\" does not exist\"") + csvRow("LOG", "\"checkpoint complete\""),
       {"2|2024-03-01 10:00:00.123 UTC|app|shop||SELECT $1"}},
      {"an empty user and CR LF line ends",
       "2024-03-01 10:00:00.123 UTC,,\"shop\",1,,a.b,1,,,,0,LOG,00000,\"statement: SELECT 1\",,,,,,,,,\"\"\r\n",
       {"1|2024-03-01 10:00:00.123 UTC||shop||SELECT 1"}},
      {"a row too short for a csvlog message", "a,b,c\n" + csvRow("LOG", "\"statement: SELECT 1\""),
       {"2|2024-03-01 10:00:00.123 UTC|app|shop||SELECT 1"},
       {"1: a row of 3 columns, not a csvlog message (23 or more), skipped"}},
      {"text after a closing quote", csvRow("LOG", "\"statement: SELECT 1\"x") + csvRow("LOG", "\"statement: SELECT 2\""),
       {"2|2024-03-01 10:00:00.123 UTC|app|shop||SELECT 2"}, {"1: text after a closing quote, row skipped"}},
      {"the input ends inside quotes", csvRow("LOG", "\"statement: SELECT 1\"") + "2024,\"unclosed\n",
       {"1|2024-03-01 10:00:00.123 UTC|app|shop||SELECT 1"},
       {"2: the input ends inside a quoted field, row skipped"}},
      {"blank lines", "\n\n" + csvRow("LOG", "\"statement: SELECT 1\""), {"3|2024-03-01 10:00:00.123 UTC|app|shop||SELECT 1"}},
        });
}

TEST(PgsqlJsonlog, ReadsStatementMessages) {
  check("pgsql-jsonlog",
        {
      {"a statement with its duration",
       R"({"timestamp":"2024-03-01 10:00:00.123 UTC","user":"app","dbname":"shop","pid":12345,)"
       R"("remote_host":"10.0.0.5","session_id":"65e1a8f0.3039","line_num":1,"error_severity":"LOG",)"
       R"("message":"duration: 0.212 ms  statement: SELECT * FROM t WHERE a = 'x\ty'\nAND b = \"\u00e9\"",)"
       R"("application_name":"psql","backend_type":"client backend","query_id":0})"
       "\n",
       {"1|2024-03-01 10:00:00.123 UTC|app|shop|212|SELECT * FROM t WHERE a = 'x\ty'\nAND b = \"\xc3\xa9\""}},
      {"members left out, nested members, other severities",
       R"({"timestamp":"t1","error_severity":"LOG","message":"statement: SELECT 1","x":{"user":"no"}})"
       "\n"
       R"({"timestamp":"t2","error_severity":"ERROR","message":"statement: SELECT 2"})"
       "\n",
       {"1|t1||||SELECT 1"}},
      {"lines that are not JSON objects",
       "not json\n[1,2]\n{\"message\":{\"a\":1}}\n{\"error_severity\":\"LOG\",\"message\":\"statement: SELECT 3\"}\n",
       {"4|||||SELECT 3"},
       {"1: invalid JSON at byte 2, line skipped", "2: not a JSON object, line skipped",
        "3: the member \"message\" holds an object, not a text, line skipped"}},
        });
}

// The time may hold spaces and a zone such as UTC or +03, yet must stop before the user in "%m %u
// ". After %q the rest of the prefix may be absent, which leaves user and database empty. Padding
// is dropped: "%-10u" gives "app". The unknown %z matches no text. %m requires the milliseconds,
// %p at least one digit, and the prefix's last space must be there, so "user=app" fails for
// "user=%u ".
TEST(LinePrefix, ReadsTheEscapes) {
  const struct Case {
    const char* prefix;
    const char* line;
    bool matches;
    const char* time;
    const char* user;
    const char* database;
    const char* rest;
  } cases[] = {
      {"%m [%p] ", "2024-03-01 10:00:00.123 UTC [12345] LOG:  x", true, "2024-03-01 10:00:00.123 UTC", "", "",
       "LOG:  x"},
      {"%t [%p]: [%l-1] user=%u,db=%d,app=%a,client=%h ",
       "2024-03-01 10:00:00 CET [7]: [3-1] user=app,db=shop,app=psql,client=10.0.0.5 LOG:  x", true,
       "2024-03-01 10:00:00 CET", "app", "shop", "LOG:  x"},
      {"%n %u@%d ", "1709287200.123 app@shop LOG:  x", true, "1709287200.123", "app", "shop", "LOG:  x"},
      {"%m [%p] %q%u@%d ", "2024-03-01 10:00:00.123 UTC [99] LOG:  checkpoint", true, "2024-03-01 10:00:00.123 UTC",
       "", "", "LOG:  checkpoint"},
      {"%m [%p] %q%u@%d ", "2024-03-01 10:00:00.123 +03 [99] app@shop LOG:  x", true, "2024-03-01 10:00:00.123 +03",
       "app", "shop", "LOG:  x"},
      {"%m %c %e %x %v %i %r %b %Q %% ",
       "2024-03-01 10:00:00.123 UTC 65e1a8f0.3039 00000 0 3/42 SELECT 10.0.0.5(51234) client 0 % LOG:  x", true,
       "2024-03-01 10:00:00.123 UTC", "", "", "LOG:  x"},
      {"%-10u|%5p|%d ", "app       |   42|shop LOG:  x", true, "", "app", "shop", "LOG:  x"},
      {"%m %u ", "2024-03-01 10:00:00.123 UTC app LOG:  x", true, "2024-03-01 10:00:00.123 UTC", "app", "", "LOG:  x"},
      {"%z%m ", "2024-03-01 10:00:00.123 UTC LOG:  x", true, "2024-03-01 10:00:00.123 UTC", "", "", "LOG:  x"},
      {"", "LOG:  x", true, "", "", "", "LOG:  x"},
      {"%m [%p] ", "2024-03-01 10:00:00 UTC [1] LOG:  x", false, "", "", "", ""},
      {"%m [%p] ", "garbage", false, "", "", "", ""},
      {"%t [%p] ", "2024-03-01 10:00:00 UTC [] LOG:  x", false, "", "", "", ""},
      {"user=%u ", "user=app", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    LinePrefix prefix(c.prefix);
    LinePrefix::Match m;
    ASSERT_EQ(prefix.match(c.line, m), c.matches) << c.prefix << " | " << c.line;
    if (!c.matches) continue;
    EXPECT_EQ(m.time, c.time) << c.prefix;
    EXPECT_EQ(m.user, c.user) << c.prefix;
    EXPECT_EQ(m.database, c.database) << c.prefix;
    // end is an offset into the line; the text from there shows that the match took the whole
    // prefix and nothing of the severity.
    EXPECT_EQ(std::string_view(c.line).substr(m.end), c.rest) << c.prefix;
  }
}

// Only the leading tab is removed from a further line, so "\t  b" keeps its two spaces. DETAIL
// ends the message before it but is not kept, and the line after STATEMENT is dropped with it. The
// checkpoint line has no app@shop part and still matches because of %q. Of the lines without the
// prefix, only the first is reported: the tabbed one belongs to it, and the empty one is skipped
// in silence.
TEST(PgsqlStderr, ReadsMessagesAndTheirFurtherLines) {
  ReaderSettings settings;
  settings.logLinePrefix = "%m [%p] %q%u@%d ";
  check("pgsql-stderr",
        {
      {"statements with durations, on several lines",
       "2024-03-01 10:00:00.123 UTC [12345] app@shop LOG:  duration: 0.212 ms  statement: SELECT a,\n"
       "\t  b\n"
       "\tFROM t\n"
       "2024-03-01 10:00:00.200 UTC [12345] app@shop LOG:  execute S_1: SELECT $1\n"
       "2024-03-01 10:00:00.200 UTC [12345] app@shop DETAIL:  parameters: $1 = '5'\n",
       {"1|2024-03-01 10:00:00.123 UTC|app|shop|212|SELECT a,\n  b\nFROM t",
        "4|2024-03-01 10:00:00.200 UTC|app|shop||SELECT $1"}},
      {"messages of processes without a session, errors and their statements",
       "2024-03-01 10:00:01.000 UTC [99] LOG:  checkpoint starting: time\n"
       "2024-03-01 10:00:02.000 UTC [12345] app@shop ERROR:  syntax error at or near \"SELEC\"\n"
       "2024-03-01 10:00:02.000 UTC [12345] app@shop STATEMENT:  SELEC 1\n"
       "\tFROM t\n"
       "2024-03-01 10:00:03.000 UTC [12345] app@shop LOG:  statement: SELECT 2\n",
       {"5|2024-03-01 10:00:03.000 UTC|app|shop||SELECT 2"}},
      {"lines without the prefix are reported",
       "FATAL: something from elsewhere\n"
       "\tand its further line\n"
       "2024-03-01 10:00:03.000 UTC [12345] app@shop LOG:  statement: SELECT 2\n"
       "\n",
       {"3|2024-03-01 10:00:03.000 UTC|app|shop||SELECT 2"},
       {"1: a line that does not start with the log line prefix and a severity, skipped"}},
        },
        settings);
}

// Both lines are complete after feed, but a third could still follow with a tab, so the message is
// held back until pause ends it. Without that, the last statement of a quiet log would wait for
// the next message.
TEST(PgsqlStderr, AMessageIsCompleteWhenTheInputPauses) {
  ReaderSettings settings;
  std::string error;
  auto reader = makeReader("pgsql-stderr", settings, error);
  ASSERT_NE(reader, nullptr);
  testing::Read got;
  reader->feed("2024-03-01 10:00:00.123 UTC [1] LOG:  statement: SELECT 1\n\tFROM t\n");
  testing::drain(*reader, got);
  EXPECT_TRUE(got.records.empty()) << "a further line may follow";
  reader->pause();
  testing::drain(*reader, got);
  EXPECT_EQ(got.records, std::vector<std::string>{"1|2024-03-01 10:00:00.123 UTC||||SELECT 1\nFROM t"});
}

// The limits apply at different stages. The 309-byte statement is read whole and then found too
// long. In stderr logs a message may grow to 16 + 256 = 272 bytes: the two-line case passes that
// at its second line, while the 25-byte statement fits and is caught only when the message ends.
// The huge text is stopped by the line or row limit of 65552 = 16 + 65536 bytes before any
// statement is looked for.
TEST(PgsqlReaders, LongStatementsAreSkipped) {
  ReaderSettings settings;
  settings.maxStatementBytes = 16;
  const std::string statement = "SELECT '" + std::string(300, 'x') + "'";
  const std::string huge = "SELECT '" + std::string(100000, 'x') + "'";  // past the line limit too
  const struct Case {
    const char* format;
    std::string log;
    std::string problem;
  } cases[] = {
      {"pgsql-csvlog", csvRow("LOG", "\"statement: " + statement + "\""), "1: statement longer than 16 bytes, skipped"},
      {"pgsql-csvlog", csvRow("LOG", "\"statement: " + huge + "\""), "1: row longer than 65552 bytes, skipped"},
      {"pgsql-jsonlog", "{\"error_severity\":\"LOG\",\"message\":\"statement: " + statement + "\"}\n",
       "1: statement longer than 16 bytes, skipped"},
      {"pgsql-stderr", "2024-03-01 10:00:00.123 UTC [1] LOG:  statement: SELECT\n\t'" + std::string(300, 'x') + "'\n",
       "1: statement longer than 16 bytes, skipped"},
      {"pgsql-stderr", "2024-03-01 10:00:00.123 UTC [1] LOG:  statement: SELECT 'a few bytes over'\n",
       "1: statement longer than 16 bytes, skipped"},
      {"pgsql-stderr", "2024-03-01 10:00:00.123 UTC [1] LOG:  statement: " + huge + "\n",
       "1: line longer than 65552 bytes, skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const auto got = readChecked(c.format, c.log, settings);
    EXPECT_TRUE(got.records.empty());
    // One problem for each case: a message dropped at a further line must not be reported again at
    // its end.
    EXPECT_EQ(got.problems, std::vector<std::string>{c.problem});
  }
}

}  // namespace
}  // namespace ov::logs
