// The MySQL slow query log reader: headers, carried time and database,
// statements, the banner, and entries it cannot read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/test_support.h"

namespace ov::logs {
namespace {

using testing::check;
using testing::readChecked;

// A complete entry in six lines, shared by several tests. Its Query_time of 0.000212 seconds
// becomes 212 microseconds, its database comes from the "use" line, and the last ";" is the
// server's, not the statement's. Changing the number of lines shifts the expected line numbers
// wherever an entry follows it: with three banner lines after it, the next entry starts at 6 + 3 +
// 1 = 10.
const char kEntry8[] =
    "# Time: 2024-03-01T10:00:00.123456Z\n"
    "# User@Host: app[app] @ web1 [10.0.0.5]  Id:    12\n"
    "# Query_time: 0.000212  Lock_time: 0.000003 Rows_sent: 1  Rows_examined: 1\n"
    "use shop;\n"
    "SET timestamp=1709287200;\n"
    "SELECT * FROM orders WHERE id = 42;\n";

// Each case gives a name, the log text, the expected records and, where there are any, the
// expected problems. A record is written as line|time|user|database|microseconds|statement, with
// an empty field for what the log did not say. The line is that of the entry's first header, not
// of the statement: in the case with carried values the second entry has no "# Time:" line and so
// starts at its "# User@Host:" line, 7. Further statements of an entry repeat its line, time, user
// and database but leave the duration empty.
TEST(MysqlSlow, ReadsEntries) {
  // Some cases hang on the order of lines. After the first "SET timestamp=1;" the reader takes
  // everything as statement text, so "SET timestamp=5;" becomes a record of its own, and the later
  // "# Query_time:" line stays inside the second statement instead of replacing the duration.
  // Problems differ in the line they name: an unreadable Query_time is reported at its own line,
  // 2, but a missing statement at the line where the entry began, 1. Two stray lines give one
  // problem, because the first already puts the reader into skipping up to the next header.
  check("mysql-slow",
        {
      {"an entry of MySQL 8", kEntry8,
       {"1|2024-03-01T10:00:00.123456Z|app|shop|212|SELECT * FROM orders WHERE id = 42"}},
      {"a multi-line statement",
       "# Time: 2024-03-01T10:00:00Z\n# User@Host: app[app] @ localhost []  Id: 3\n"
       "# Query_time: 1.500000  Lock_time: 0.000000 Rows_sent: 0  Rows_examined: 0\n"
       "SET timestamp=1709287200;\nSELECT a,\n  b\nFROM t\nWHERE c = 'x';\n",
       {"1|2024-03-01T10:00:00Z|app||1500000|SELECT a,\n  b\nFROM t\nWHERE c = 'x'"}},
      {"several statements in one entry: the duration goes with the first",
       "# Time: 2024-03-01T10:00:00Z\n# User@Host: app[app] @ localhost []\n"
       "# Query_time: 0.000010  Lock_time: 0.000000\n"
       "use a;\nSET timestamp=1;\nSELECT 1; SELECT 2;\nSELECT 3;\n",
       {"1|2024-03-01T10:00:00Z|app|a|10|SELECT 1", "1|2024-03-01T10:00:00Z|app|a||SELECT 2",
        "1|2024-03-01T10:00:00Z|app|a||SELECT 3"}},
      {"time and database carried to later entries, as older servers write them",
       "# Time: 150115  9:23:45\n# User@Host: root[root] @ localhost []\n"
       "# Query_time: 2  Lock_time: 0  Rows_sent: 1  Rows_examined: 0\n"
       "use test;\nSET last_insert_id=5,insert_id=6,timestamp=1421313825;\nSELECT 1;\n"
       "# User@Host: bob[bob] @ localhost []\n# Query_time: 3  Lock_time: 0\n"
       "SET timestamp=1421313825;\nSELECT 2;\n",
       {"1|150115  9:23:45|root|test|2000000|SELECT 1", "7|150115  9:23:45|bob|test|3000000|SELECT 2"}},
      {"the banner between entries forgets the database and time",
       std::string(kEntry8) +
           "/usr/sbin/mysqld, Version: 8.0.36 (MySQL Community Server - GPL). started with:\n"
           "Tcp port: 3306  Unix socket: /var/run/mysqld/mysqld.sock\n"
           "Time                 Id Command    Argument\n"
           "# User@Host: app[app] @ web1 [10.0.0.5]  Id:     9\n"
           "# Query_time: 0.5  Lock_time: 0.0\nSET timestamp=1709287200;\nSELECT 2;\n",
       {"1|2024-03-01T10:00:00.123456Z|app|shop|212|SELECT * FROM orders WHERE id = 42",
        "10||app||500000|SELECT 2"}},
      {"the banner ends a statement",
       "# User@Host: app[app] @ x []\n# Query_time: 0.1\nSELECT 1\n"
       "/usr/sbin/mysqld, Version: 8.0.36 (MySQL Community Server - GPL). started with:\n",
       {"1||app||100000|SELECT 1"}},
      {"the banner of a server on Windows",
       "D:\\MySQL\\bin\\mysqld, Version: 5.1.30-community-log (MySQL Community Server (GPL)). started with:\n"
       "TCP Port: 3306, Named Pipe: MySQL\n"
       "Time                 Id Command    Argument\n"
       "# User@Host: app[app] @ x []\n# Query_time: 0.1\nSELECT 1;\n",
       {"4||app||100000|SELECT 1"}},
      {"the anonymous account gives the user the client named",
       "# User@Host: [guest] @ localhost []  Id: 4\n# Query_time: 0.000001\nSELECT 1;\n",
       {"1||guest||1|SELECT 1"}},
      {"MariaDB's Schema header names the entry's database",
       "# Time: 240301 10:00:00\n# User@Host: root[root] @ localhost []\n"
       "# Thread_id: 8  Schema: shop  QC_hit: No\n"
       "# Query_time: 0.000140  Lock_time: 0.000049  Rows_sent: 1  Rows_examined: 1\n"
       "# Rows_affected: 0  Bytes_sent: 123\nSET timestamp=1709287200;\nSELECT 1;\n",
       {"1|240301 10:00:00|root|shop|140|SELECT 1"}},
      {"administrator commands are not statements",
       "# User@Host: app[app] @ x []\n# Query_time: 0.1\nSET timestamp=1;\n# administrator command: Quit;\n"
       "# User@Host: app[app] @ x []\n# Query_time: 0.2\nSET timestamp=1;\nSELECT 1;\n",
       {"5||app||200000|SELECT 1"}},
      {"a statement's own hash comments and SET lines stay in it",
       "# User@Host: app[app] @ x []\n# Query_time: 0.1\nSET timestamp=1;\nSET timestamp=5;\n"
       "SELECT 1\n# Query_time: not a header here\nFROM t;\n",
       {"1||app||100000|SET timestamp=5", "1||app|||SELECT 1\n# Query_time: not a header here\nFROM t"}},
      {"lines before the first entry: one problem, then the entries",
       "SELECT 1;\nSELECT 2;\n" + std::string(kEntry8),
       {"3|2024-03-01T10:00:00.123456Z|app|shop|212|SELECT * FROM orders WHERE id = 42"},
       {"1: line outside an entry (no \"# Time:\" or \"# User@Host:\" header before it), skipped"}},
      {"an unreadable Query_time skips its entry",
       "# User@Host: app[app] @ x []\n# Query_time: 1,5  Lock_time: 0\nSELECT 1;\n" + std::string(kEntry8),
       {"4|2024-03-01T10:00:00.123456Z|app|shop|212|SELECT * FROM orders WHERE id = 42"},
       {"2: unreadable Query_time \"1,5\", entry skipped"}},
      {"an entry without a statement",
       "# Time: 2024-03-01T09:00:00Z\n# User@Host: app[app] @ x []\n# Query_time: 0.1\n" + std::string(kEntry8),
       {"4|2024-03-01T10:00:00.123456Z|app|shop|212|SELECT * FROM orders WHERE id = 42"},
       {"1: entry without a statement, skipped"}},
      {"a log cut inside the headers", "# Time: 2024-03-01T09:00:00Z\n# User@Host: app[app] @ x []\n", {},
       {"1: entry without a statement, skipped"}},
      {"the server's ';' goes, also after a comment, a quote or a ';' of the statement's own",
       "# User@Host: a[a] @ x []\n# Query_time: 1\nSELECT 1 -- done;\n"
       "# User@Host: a[a] @ x []\n# Query_time: 1\nSELECT 'unclosed;\n"
       "# User@Host: a[a] @ x []\n# Query_time: 1\nSELECT 3;;\n",
       {"1||a||1000000|SELECT 1 -- done", "4||a||1000000|SELECT 'unclosed", "7||a||1000000|SELECT 3"}},
      {"CR LF line ends", "# User@Host: app[app] @ x []\r\n# Query_time: 0.1\r\nSELECT 1\r\nFROM t;\r\n",
       {"1||app||100000|SELECT 1\nFROM t"}},
      {"no line feed after the last line", "# User@Host: a[a] @ x []\n# Query_time: 1\nSELECT 1;",
       {"1||a||1000000|SELECT 1"}},
      {"empty input", "", {}},
        });
}

TEST(MysqlSlow, LongStatementsAreSkippedWithoutBeingKept) {
  ReaderSettings settings;
  // Small enough for short inputs to exceed it. The line limit follows from it: 64 + 64 * 1024 =
  // 65600 bytes, the number in the last case's problem.
  settings.maxStatementBytes = 64;
  // Follows each oversized entry to show that skipping stops at the next header and takes nothing
  // of this entry with it.
  const std::string next = "# User@Host: b[b] @ x []\n# Query_time: 1\nSELECT 2;\n";
  // The first statement is one line of 110 bytes, over the statement limit but within the line
  // limit. In the second no line is too long by itself: the body holds 9 + 1 + 32 = 42 bytes after
  // two lines, and the third would make it 75. The third statement never reaches the entry's body,
  // so the problem names the long line, 3, and not the entry's first line, 1.
  struct Case {
    std::string statement;
    std::string nextRecord;
    std::string problem;
  } cases[] = {
      {"SELECT '" + std::string(100, 'x') + "';\n", "4||b||1000000|SELECT 2", "1: statement longer than 64 bytes, skipped"},
      {"SELECT 1,\n" + std::string(30, ' ') + "2,\n" + std::string(30, ' ') + "3;\n", "6||b||1000000|SELECT 2",
       "1: statement longer than 64 bytes, skipped"},
      // Past the line limit as well: the line itself is never collected.
      {"SELECT '" + std::string(200000, 'y') + "';\n", "4||b||1000000|SELECT 2",
       "3: line longer than 65600 bytes, skipped"},
  };
  for (const Case& c : cases) {
    const auto got = readChecked("mysql-slow", "# User@Host: a[a] @ x []\n# Query_time: 1\n" + c.statement + next,
                                 settings);
    EXPECT_EQ(got.records, std::vector<std::string>{c.nextRecord});
    // Comparing the whole list also shows that a skipped entry is reported once: a lost line must
    // not lead to a second report of an entry without a statement.
    EXPECT_EQ(got.problems, std::vector<std::string>{c.problem});
  }
}

// A live log: an entry that ends with ";" when the input pauses is handed
// out then; one whose statement may go on waits.
TEST(MysqlSlow, PauseHandsOutCompleteEntries) {
  std::string error;
  auto reader = makeReader("mysql-slow", {}, error);
  ASSERT_NE(reader, nullptr);
  testing::Read got;
  reader->feed(kEntry8);
  testing::drain(*reader, got);
  // Without a pause the entry stays open, as more lines of its statement could still follow; only
  // a new header, a banner or the end of the input would close it.
  EXPECT_TRUE(got.records.empty());
  reader->pause();
  testing::drain(*reader, got);
  EXPECT_EQ(got.records.size(), 1u);

  reader->feed("# User@Host: a[a] @ x []\n# Query_time: 1\nSELECT 1\n");
  reader->pause();
  testing::drain(*reader, got);
  EXPECT_EQ(got.records.size(), 1u) << "a statement without its ';' may go on";
  // Joins the open statement as its second line, and its ";" lets the next pause close the entry.
  reader->feed("FROM t;\n");
  reader->pause();
  testing::drain(*reader, got);
  ASSERT_EQ(got.records.size(), 2u);
  // Time and database come from the first entry: this one has neither a "# Time:" nor a "use"
  // line, and a pause does not clear the carried values.
  EXPECT_EQ(got.records[1], "7|2024-03-01T10:00:00.123456Z|a|shop|1000000|SELECT 1\nFROM t");
  // Both entries were closed by the pauses, so the end of the input must neither hand out the last
  // one again nor report it as lacking a statement.
  reader->finish();
  testing::drain(*reader, got);
  EXPECT_EQ(got.records.size(), 2u);
  EXPECT_TRUE(got.problems.empty());
}

}  // namespace
}  // namespace ov::logs
