// Statements of a slow-log entry: cut at semicolons that end statements,
// not at those inside quotes, comments or stored-program bodies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/statements.h"

namespace ov::logs {
namespace {

// Turns the spans into strings, so that a case can list plain texts. For "SELECT 1; SELECT 2;" the
// spans are offset 0, length 8 and offset 10, length 8: the semicolon at 8 and the blank at 9
// belong to neither.
std::vector<std::string> statements(std::string_view text) {
  std::vector<StatementSpan> spans;
  findMysqlStatements(text, spans);
  std::vector<std::string> out;
  // An offset past the end of text makes substr throw, while a length that is too long is only cut
  // at the end.
  for (const StatementSpan& s : spans) out.emplace_back(text.substr(s.offset, s.length));
  return out;
}

// Several cases pair look-alikes: BEGIN before a semicolon is a statement of its own, while BEGIN
// in a CREATE PROCEDURE keeps the inner semicolons up to its END; "-- " opens a comment, while
// 1--2 is arithmetic, so the semicolon after it still cuts.
TEST(MysqlStatements, CutWhereAStatementEnds) {
  struct Case {
    const char* text;
    // In text order, without the semicolon that ended each; empty when the text holds no
    // statement.
    std::vector<std::string> want;
  } cases[] = {
      {"SELECT 1;", {"SELECT 1"}},
      {"SELECT 1;;", {"SELECT 1"}},
      {"SELECT 1", {"SELECT 1"}},
      {"  \n", {}},
      {"SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
      {"SELECT a\nFROM t\nWHERE b = 1;", {"SELECT a\nFROM t\nWHERE b = 1"}},
      {"SELECT 'a;b', \"c;d\", `e;f` FROM t;", {"SELECT 'a;b', \"c;d\", `e;f` FROM t"}},
      {"SELECT 'it''s;', 'a\\';b';", {"SELECT 'it''s;', 'a\\';b'"}},
      {"SELECT 1 /* x; y */ + 2;", {"SELECT 1 /* x; y */ + 2"}},
      {"SELECT 1 -- a; b\n, 2;", {"SELECT 1 -- a; b\n, 2"}},
      {"SELECT 1 # a; b\n;", {"SELECT 1 # a; b"}},
      {"SELECT 1--2;", {"SELECT 1--2"}},
      // A comment holding the semicolon the server added keeps it.
      {"SELECT 1 -- done;", {"SELECT 1 -- done;"}},
      {"BEGIN; UPDATE t SET a = 1; COMMIT;", {"BEGIN", "UPDATE t SET a = 1", "COMMIT"}},
      {"BEGIN WORK; COMMIT;", {"BEGIN WORK", "COMMIT"}},
      {"XA BEGIN 'x'; SELECT 1;", {"XA BEGIN 'x'", "SELECT 1"}},
      {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END; CALL p();",
       {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "CALL p()"}},
      {"CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN\n"
       "  IF NEW.a > 0 THEN SET NEW.b = 1; END IF;\n"
       "  CASE NEW.c WHEN 1 THEN SET NEW.d = 2; ELSE SET NEW.d = 3; END CASE;\n"
       "  SET NEW.e = CASE WHEN NEW.a THEN 1 END;\n"
       "  WHILE NEW.a < 3 DO SET NEW.a = NEW.a + 1; END WHILE;\n"
       "END;\nSELECT 2;",
       {"CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN\n"
        "  IF NEW.a > 0 THEN SET NEW.b = 1; END IF;\n"
        "  CASE NEW.c WHEN 1 THEN SET NEW.d = 2; ELSE SET NEW.d = 3; END CASE;\n"
        "  SET NEW.e = CASE WHEN NEW.a THEN 1 END;\n"
        "  WHILE NEW.a < 3 DO SET NEW.a = NEW.a + 1; END WHILE;\n"
        "END",
        "SELECT 2"}},
      // Outside a stored program CASE ... END is an expression.
      {"SELECT CASE WHEN a THEN 1 END FROM t; SELECT 2;", {"SELECT CASE WHEN a THEN 1 END FROM t", "SELECT 2"}},
      {"SELECT begin_date, `end` FROM t; SELECT 2;", {"SELECT begin_date, `end` FROM t", "SELECT 2"}},
      // Unclosed quotes and comments run to the end.
      {"SELECT 'a; SELECT 2;", {"SELECT 'a; SELECT 2;"}},
      {"SELECT 1 /* a; b", {"SELECT 1 /* a; b"}},
  };
  for (const Case& c : cases) {
    // Comparing whole vectors also catches extra, missing or reordered statements. EXPECT lets the
    // later cases run after a failure, and the streamed text tells which case failed.
    EXPECT_EQ(statements(c.text), c.want) << c.text;
  }
}

}  // namespace
}  // namespace ov::logs
