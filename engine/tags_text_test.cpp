/*
 * Compares the joined text of tag lists with a table of expected strings.
 */
#include "engine/tags_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::engine {
namespace {

using ov::digest::Tags;

TEST(AppendTagsSlice, JoinsWithoutEscaping) {
  struct Case {
    Tags tags;
    std::string want;
  };
  // The last case keeps the comma and colons inside names and values as they are, unquoted.
  const std::vector<Case> cases = {
      {{}, ""},
      {{{"app", "billing"}}, "app:billing"},
      {{{"app", "billing"}, {"user", "7"}}, "app:billing,user:7"},
      {{{"a,b", "c:d"}, {"e", "f g"}}, "a,b:c:d,e:f g"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendTagsSlice(out, c.tags);
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace
}  // namespace ov::engine
