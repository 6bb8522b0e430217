// The readers of Redis MONITOR output, SQL Server Extended Events, CSV
// and JSON lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/test_support.h"

namespace ov::logs {
namespace {

using testing::check;
using testing::readChecked;

TEST(RedisMonitor, CommandsAsTheRedisModeReadsThem) {
  check("redis-monitor",
        {
            {"commands of TCP, Unix socket and Lua clients; the OK of redis-cli",
             "OK\n"
             "1339518083.107412 [0 127.0.0.1:60866] \"keys\" \"*\"\n"
             "1339518087.877697 [3 unix:/tmp/redis.sock] \"dbsize\"\n"
             "1339518090.420270 [0 lua] \"set\" \"foo\" \"bar\"\n"
             "1339518091.000001 [0 [::1]:6379] \"GET\" \"user:1000\"\n",
             {"2|1339518083.107412||0||keys *", "3|1339518087.877697||3||dbsize",
              "4|1339518090.420270||0||set foo bar", "5|1339518091.000001||0||GET user:1000"}},
            {"an argument with spaces keeps one word; empty arguments stay",
             "1.5 [0 lua] \"SET\" \"greeting\" \"hello world\"\n1.6 [0 lua] \"SET\" \"k\" \"\"\n",
             {"1|1.5||0||SET greeting hello\\x20world", "2|1.6||0||SET k \"\""}},
            {"escapes: quotes and bytes of UTF-8 decoded; control bytes and backslashes kept escaped",
             "1.5 [0 lua] \"SET\" \"a\\\"b\" \"caf\\xc3\\xa9\" \"x\\ny\\r\\t\\a\\b\" \"\\x00\\x7f\" \"back\\\\slash\"\n",
             {"1|1.5||0||SET a\"b caf\xc3\xa9 x\\ny\\r\\t\\a\\b \\x00\\x7f back\\\\slash"}},
            {"lines that are not MONITOR lines",
             "hello\n1.5 [x lua] \"GET\"\n1.5 [0 lua] GET\n1.5 [0 lua] \"GET\" \"k\n1.5 [0 lua] \"GET\"\"k\"\n"
             "1.5 [0 lua] \"GET\" \"\\q\"\n1.5 [0 lua] \"GET\" \"\\x4\"\n1.5 [0 lua] \"PING\"\n",
             {"8|1.5||0||PING"},
             {"1: not a MONITOR line (time stamp, [database client], arguments), skipped",
              "2: not a MONITOR line (time stamp, [database client], arguments), skipped",
              "3: not a MONITOR line (time stamp, [database client], arguments), skipped",
              "4: an argument without its closing quote, line skipped",
              "5: text after an argument's closing quote, line skipped", "6: an unknown escape \\q, line skipped",
              "7: a \\x escape without two hexadecimal digits, line skipped"}},
        });
}

// Builds one event on a single line, without a line feed at its end. The texts go in as they are,
// so the caller escapes them for XML, as in "a &lt; 5". statementData names the data element that
// holds the statement: batch_text for a batch, statement for the other two completed events. The
// cpu_time element of 0 comes before the duration of 212, so a reader that took the first number
// would fail the tests.
std::string xeEvent(const std::string& name, const std::string& statementData, const std::string& statement,
                    const std::string& extra = "") {
  return "<event name=\"" + name +
         "\" package=\"sqlserver\" timestamp=\"2024-03-01T10:00:00.123Z\">"
         "<data name=\"cpu_time\"><value>0</value></data>"
         "<data name=\"duration\"><value>212</value></data>"
         "<data name=\"" +
         statementData + "\"><value>" + statement + "</value></data>" + extra +
         "<action name=\"username\" package=\"sqlserver\"><value>app</value></action>"
         "<action name=\"database_name\" package=\"sqlserver\"><value>shop</value></action>"
         "</event>";
}

TEST(MssqlXe, ReadsCompletedEvents) {
  // Each of the unreadable events gives one problem and reading resumes at the next event, even
  // after mismatched tags. The duration must be plain digits: 1.5e3 is refused, not read as 1500.
  // For UTF-16 input the mark ff fe at the start is enough to give up on the whole file.
  check("mssql-xe",
        {
            {"the three events, one per line as the file target function gives them",
             xeEvent("sql_batch_completed", "batch_text", "SELECT * FROM t WHERE a &lt; 5") + "\n" +
                 xeEvent("sql_statement_completed", "statement", "UPDATE t SET a = 1") + "\n" +
                 xeEvent("rpc_completed", "statement", "exec sp_executesql N'SELECT @p', N'@p int', 1") + "\n",
             {"1|2024-03-01T10:00:00.123Z|app|shop|212|SELECT * FROM t WHERE a < 5",
              "2|2024-03-01T10:00:00.123Z|app|shop|212|UPDATE t SET a = 1",
              "3|2024-03-01T10:00:00.123Z|app|shop|212|exec sp_executesql N'SELECT @p', N'@p int', 1"}},
            {"inside a ring buffer, across lines, other events skipped",
             "<RingBufferTarget truncated=\"0\">\n<events>\n" +
                 xeEvent("sql_batch_starting", "batch_text", "SELECT 0") + "\n<event\n name=\"sql_batch_completed\"\n"
                 " timestamp=\"t\"><data name=\"batch_text\"><value><![CDATA[SELECT 1\r\nFROM t]]></value></data>\n"
                 "<action name=\"server_principal_name\"><value>dom\\u</value></action></event></events>\n"
                 "</RingBufferTarget>\n",
             {"4|t|dom\\u|||SELECT 1\nFROM t"}},  // XML reads CR LF as a line feed
            {"the sql_text action stands in for a statement not collected",
             "<event name=\"rpc_completed\"><data name=\"statement\"><value></value></data>"
             "<action name=\"sql_text\"><value>EXEC p</value></action></event>",
             {"1|||||EXEC p"}},
            {"events that cannot be read",
             "<event name=\"sql_batch_completed\"><data name=\"batch_text\"><value>a</data></event>\n" +
                 xeEvent("sql_statement_completed", "other", "x") + "\n" +
                 "<event name=\"sql_batch_completed\"><data name=\"duration\"><value>1.5e3</value></data>"
                 "<data name=\"batch_text\"><value>SELECT 1</value></data></event>\n"
                 "<event name=\"sql_batch_completed\"><data name=\"batch_text\"><value>SELECT 2</value>",
             {},
             {"1: unreadable event XML (Start-end tags mismatch), skipped",
              "2: a sql_statement_completed event without its statement text, skipped",
              "3: an unreadable duration, event skipped", "4: the input ends inside an event, skipped"}},
            {"UTF-16", "\xff\xfe<\0e\0v\0", {}, {"1: UTF-16 input: convert it to UTF-8 first (iconv -f UTF-16 -t UTF-8), file skipped"}},
        });
}

TEST(CsvTable, ReadsTheNamedColumns) {
  ReaderSettings settings;
  settings.queryField = "sql";
  settings.timeField = "at";
  settings.durationField = "ms";
  settings.durationUnit = DurationUnit::Milliseconds;
  check("csv",
        {
            {"columns by name, in any order",
             "at,ms,sql,other\n2024-03-01,1.5,SELECT 1,x\n2024-03-02,,\"SELECT a,\nb\",y\r\n",
             {"2|2024-03-01|||1500|SELECT 1", "3|2024-03-02||||SELECT a,\nb"}},
            {"rows without the statement or with a bad duration",
             "at,ms,sql\n2024-03-01,1.5\n2024-03-01,fast,SELECT 1\n2024-03-01,1,\n2024-03-01,2,SELECT 2\n",
             {"5|2024-03-01|||2000|SELECT 2"},
             {"2: a row of 2 columns, without the column \"sql\", skipped",
              "3: the duration \"fast\" is not a number, skipped"}},
            {"a header without a named column", "at,query\n2024,SELECT 1\n", {},
             {"1: the header has no column \"sql\", file skipped"}},
        },
        settings);
}

TEST(JsonLines, ReadsTheNamedKeys) {
  ReaderSettings settings;
  settings.queryField = "sql";
  settings.timeField = "ts";
  settings.userField = "user";
  settings.durationField = "took";
  settings.durationUnit = DurationUnit::Seconds;
  check("jsonl",
        {
            {"keys by name; numbers as written",
             "{\"ts\":1709287200,\"user\":\"app\",\"took\":0.25,\"sql\":\"SELECT 1\"}\n"
             "{\"sql\":\"SELECT\\n2\",\"took\":\"2\",\"user\":null,\"extra\":[1,{\"sql\":\"no\"}]}\n\n",
             {"1|1709287200|app||250000|SELECT 1", "2||||2000000|SELECT\n2"}},
            {"lines that cannot be used",
             "{\"ts\":1}\n{\"sql\":{\"a\":1}}\n{\"sql\":\"SELECT 1\",\"took\":1e3}\n{\"sql\":\"\"}\n[]\n",
             {},
             {"1: no member \"sql\", line skipped", "2: the member \"sql\" holds an object, not a text, line skipped",
              "3: the duration \"1e3\" is not a number, skipped", "5: not a JSON object, line skipped"}},
        },
        settings);
}

TEST(OtherFormats, LongStatementsAreSkipped) {
  ReaderSettings settings;
  settings.maxStatementBytes = 16;
  const std::string text(40, 'x');
  const struct {
    const char* format;
    std::string log;
    std::string problem;
  } cases[] = {
      {"redis-monitor", "1.5 [0 lua] \"SET\" \"k\" \"" + text + "\"\n", "1: command longer than 16 bytes, skipped"},
      {"mssql-xe", xeEvent("sql_batch_completed", "batch_text", text), "1: statement longer than 16 bytes, skipped"},
      {"mssql-xe", xeEvent("sql_batch_completed", "batch_text", std::string(70000, 'y')),
       "1: event longer than 16 bytes, skipped"},
      {"csv", "query\n" + text + "\n", "2: statement longer than 16 bytes, skipped"},
      {"jsonl", "{\"query\":\"" + text + "\"}\n", "1: statement longer than 16 bytes, skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const auto got = readChecked(c.format, c.log, settings);
    EXPECT_TRUE(got.records.empty());
    // Comparing the whole list also proves that a skipped entry is reported once, not again when
    // the input ends.
    EXPECT_EQ(got.problems, std::vector<std::string>{c.problem});
  }
}

}  // namespace
}  // namespace ov::logs
