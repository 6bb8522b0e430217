// Records as the filter reads them with --extra-fields 4, whatever bytes
// the log's texts hold.

#include "tools/ov-query-records/record_writer.h"

#include <gtest/gtest.h>

namespace ov::records {
namespace {

using namespace std::string_literals;

// Expected texts carry the s suffix because they contain NULs: without it the conversion from a
// plain literal would stop at the first one, and the record's closing \0 would be lost from the
// comparison.
TEST(RecordWriter, FourFieldsThenTheStatement) {
  const struct Case {
    const char* name;
    std::string time, user, database;
    int64_t duration;
    std::string statement;
    std::string want;
  } cases[] = {
      {"all fields", "2024-03-01T10:00:00Z", "app", "shop", 212, "SELECT 1",
       "2024-03-01T10:00:00Z\tapp\tshop\t212\tSELECT 1\0"s},
      {"fields the log does not have", "", "", "", logs::kNoDuration, "SELECT 1", "\t\t\t\tSELECT 1\0"s},
      {"a duration of zero is written", "", "", "", 0, "x", "\t\t\t0\tx\0"s},
      {"tabs, line ends and NULs in fields become spaces", "a\tb", "c\nd\re", "f\0g"s, 1, "q",
       "a b\tc d e\tf g\t1\tq\0"s},
      {"tabs and line ends stay in the statement, a NUL becomes a space", "", "", "", 5, "SELECT\t1\n,\r\n'\0'"s,
       "\t\t\t5\tSELECT\t1\n,\r\n' '\0"s},
      {"an empty statement gives no record", "t", "u", "d", 1, "", ""},
  };
  // Each case is a whole record compared byte for byte, so a missing tab for an empty field fails
  // as well.
  for (const Case& c : cases) {
    logs::Record r;
    r.time = c.time;
    r.user = c.user;
    r.database = c.database;
    r.durationUs = c.duration;
    r.statement = c.statement;
    // Starting from a filled buffer shows that appendRecord adds to it; for the empty statement
    // the result must be exactly "before".
    std::string out = "before";
    appendRecord(out, r);
    EXPECT_EQ(out, "before" + c.want) << c.name;
  }
}

}  // namespace
}  // namespace ov::records
