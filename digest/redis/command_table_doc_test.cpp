/*
 * Tests the generated command documentation in three ways: the committed file must match what the
 * rows give now, chosen lines must appear in the table in the right order, and replacing the table
 * must leave the text around the markers alone. The first test reads the source tree, the other
 * two work on strings in memory.
 */
#include "digest/redis/command_table_doc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace ov::redis {
namespace {

// The committed documentation holds the table the rows give. When a row
// changes, regenerate it:
//   ov-query-id-redis-commands --update docs/redis-commands.md
TEST(RedisCommandDoc, CommittedTableIsTheGeneratedOne) {
  // OV_SOURCE_DIR has to be defined by the build as the root of the source tree.
  const std::string path = std::string(OV_SOURCE_DIR) + "/docs/redis-commands.md";
  // Binary mode keeps line ends as they are stored, because the comparison below is byte for byte.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<std::string> generated = withCommandTable(document);
  ASSERT_TRUE(generated) << path << " lacks the table markers";
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not both documents
  // in full.
  EXPECT_TRUE(*generated == document)
      << path << " is out of date; regenerate it with: ov-query-id-redis-commands --update " << path;
}

TEST(RedisCommandDoc, TableLines) {
  const std::string table = commandTableMarkdown();
  // The newline on either side makes each entry match a whole line; the heading has none in front
  // because it opens the table.
  for (const char* line : {
           "| Command | Tables | Arguments | Kept positions | Notes |\n|---|---|---|---|---|\n",
           "\n| `get` | classic, current | 1 | all |  |\n",
           "\n| `set` | classic, current | 2 to 5 | 0, 2, 4 |  |\n",
           "\n| `del` | classic, current | 1 or more | 0, 1, 2 |  |\n",
           "\n| `command` | classic, current | 0 or more | none | subcommands `count`, `getkeys`, `info`; "
           "any other word is the first argument |\n",
           "\n| `migrate` | classic, current | 5 to 7 | all | from argument 5 on, the 1 word after `auth` and "
           "the 2 words after `auth2` are written as `?` |\n",
           "\n| `xadd` | current | 4 or more | 0, 1, 2 |  |\n",
           "\n| `acl` | current |  |  | subcommands in rows of their own |\n",
           "\n| `acl setuser` | current | 1 or more | none |  |\n",
           "\n| `cluster keyslot` | current | 1 | all |  |\n",
       }) {
    EXPECT_NE(table.find(line), std::string::npos) << line;
  }
  // Name order: groups come before their subcommands.
  EXPECT_LT(table.find("| `acl` |"), table.find("| `acl cat` |"));
  // ACL is an added command and APPEND a classic one, so this also shows that both kinds are
  // sorted together.
  EXPECT_LT(table.find("| `acl whoami` |"), table.find("| `append` |"));
}

TEST(RedisCommandDoc, OnlyTheTextBetweenTheMarkersIsReplaced) {
  const std::string before = "# Title\n\ntext\n";
  const std::string after = "\nmore text\n";
  const std::string document = before + std::string(kDocTableBegin) + "old table\n" + std::string(kDocTableEnd) + after;
  const std::optional<std::string> updated = withCommandTable(document);
  ASSERT_TRUE(updated);
  EXPECT_EQ(*updated,
            before + std::string(kDocTableBegin) + commandTableMarkdown() + std::string(kDocTableEnd) + after);
  // Updating a document that is already up to date changes nothing.
  EXPECT_EQ(withCommandTable(*updated), *updated);
  EXPECT_FALSE(withCommandTable("no markers"));
  EXPECT_FALSE(withCommandTable(std::string(kDocTableBegin) + "no end\n"));
  // Both markers are present here but in the wrong order, which counts as having no table.
  EXPECT_FALSE(withCommandTable(std::string(kDocTableEnd) + std::string(kDocTableBegin)));
}

}  // namespace
}  // namespace ov::redis
