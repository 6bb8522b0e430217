/*
 * Runs splitRecord over a table of records and checks either the error text or both parts, by
 * content and by address.
 */
#include "tools/ov-query-id/split_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::tool {
namespace {

struct SplitCase {
  std::string record;
  uint64_t extraFields;
  unsigned char fieldSep;
  std::string passThrough;
  std::string query;
  std::string error;  // empty: the split succeeds
};

TEST(SplitRecord, Cases) {
  // The explicit lengths in the NUL case keep its strings from ending at that byte. With
  // UINT64_MAX the loop must stop when the separators run out, not when the count is reached.
  const std::vector<SplitCase> cases = {
      {"SELECT 1", 0, '\t', "", "SELECT 1", ""},
      {"a\tb\tq", 0, '\t', "", "a\tb\tq", ""},
      {"42\tGET k", 1, '\t', "42\t", "GET k", ""},
      {"a\t\tq", 1, '\t', "a\t", "\tq", ""},
      {"a\tb\tq\tr", 2, '\t', "a\tb\t", "q\tr", ""},
      {"a\t", 1, '\t', "a\t", "", ""},
      {"\t\t", 2, '\t', "\t\t", "", ""},
      {"a\tSELECT 1", 2, '\t', "", "", "only 1 separator(s) found"},
      {"SELECT 1", 2, '\t', "", "", "no separators found"},
      {"", 1, '\t', "", "", "no separators found"},
      {"a|b|c", 5, '|', "", "", "only 2 separator(s) found"},
      {"a\xA7q", 1, 0xA7, "a\xA7", "q", ""},
      {std::string("a\0q", 3), 1, 0, std::string("a\0", 2), "q", ""},
      {"a\tq", UINT64_MAX, '\t', "", "", "only 1 separator(s) found"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.record) + " extra=" + std::to_string(c.extraFields));
    // A writable copy, as splitRecord takes a span of non-const char; it must outlive r, whose
    // parts point into it.
    std::string record = c.record;
    SplitResult r = splitRecord(record, c.extraFields, c.fieldSep);
    if (!c.error.empty()) {
      ASSERT_TRUE(r.error.has_value());
      EXPECT_EQ(r.error->message(), c.error);
      continue;
    }
    // The message is evaluated only when the assertion fails, so only when there is an error to
    // dereference.
    ASSERT_FALSE(r.error.has_value()) << r.error->message();
    EXPECT_EQ(std::string(r.parts.passThrough.begin(), r.parts.passThrough.end()), c.passThrough);
    EXPECT_EQ(std::string(r.parts.query.begin(), r.parts.query.end()), c.query);
    // Both parts are views into the record.
    EXPECT_EQ(r.parts.passThrough.data(), record.data());
    // For "42\tGET k" the pass-through part takes 3 bytes, so the query starts at offset 3.
    EXPECT_EQ(r.parts.query.data(), record.data() + c.passThrough.size());
  }
}

}  // namespace
}  // namespace ov::tool
