/*
 * Tests the formatting of output lines and the buffer that writes them. The formatting tests
 * compare whole strings, separators and final line feed included, so an extra or missing byte
 * fails them. The buffer test sends its bytes through a real pipe and reads them back.
 */
#include "tools/ov-query-id/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ov::tool {
namespace {

using ov::digest::Tag;
using ov::digest::Tags;

// The values sit on both sides of each change in the encoding: 0x7F is the last single byte, 0x80
// the first pair, and from 0xC0 on the lead byte moves from 0xC2 to 0xC3. For 0xC0 the top two
// bits give 0xC0 | 3 = 0xC3 and the low six give 0x80 | 0 = 0x80.
TEST(AppendFieldSep, Utf8OfTheByteValue) {
  struct Case {
    unsigned char sep;
    std::string want;
  };
  // The NUL case needs an explicit length, since a string made from the bare literal would be
  // empty.
  const std::vector<Case> cases = {
      {0x09, "\t"},     {0x00, std::string("\0", 1)}, {0x7F, "\x7F"},     {'|', "|"},
      {0x80, "\xC2\x80"}, {0xA7, "\xC2\xA7"},          {0xBF, "\xC2\xBF"}, {0xC0, "\xC3\x80"},
      {0xFF, "\xC3\xBF"},
  };
  for (const Case& c : cases) {
    // Starts with a byte already in place to show that the function appends rather than
    // overwrites.
    std::string out = "x";
    appendFieldSep(out, c.sep);
    EXPECT_EQ(out, "x" + c.want) << int(c.sep);
  }
}

// Hexadecimal keeps leading zeros up to sixteen digits and decimal drops them, which the IDs
// starting with 0x0a and the zero ID show. UINT64_MAX has twenty decimal digits, the most that the
// text buffer must hold.
TEST(AppendQueryId, HexAndDecimal) {
  struct Case {
    uint64_t id;
    bool decimal;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0xd41d8cd98f00b204ULL, false, "d41d8cd98f00b204"},
      {0xd41d8cd98f00b204ULL, true, "15284527576400310788"},
      {0x900150983cd24fb0ULL, true, "10376663631224000432"},
      {0x0afb06133cc99d5cULL, false, "0afb06133cc99d5c"},
      {0x0afb06133cc99d5cULL, true, "791232839227645276"},
      {0, false, "0000000000000000"},
      {0, true, "0"},
      {UINT64_MAX, false, "ffffffffffffffff"},
      {UINT64_MAX, true, "18446744073709551615"},
      // Every digit in every place, both ways round, and the 9/a edge.
      {0x0123456789abcdefULL, false, "0123456789abcdef"},
      {0xfedcba9876543210ULL, false, "fedcba9876543210"},
      {0x9a09a09a09a09a09ULL, false, "9a09a09a09a09a09"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendQueryId(out, c.id, c.decimal);
    EXPECT_EQ(out, c.want);
  }
}

// Every case passes the same verb, digest and tags, so the settings alone decide which columns
// appear. The first three cases ask for no column and take the path that appends just the ID and a
// line feed; the others go through appendColumns.
TEST(AppendOutputLine, Columns) {
  const Tags tags = {{"app", "billing"}, {"user", "7"}};
  const std::string pass = "42\t";
  struct Case {
    ToolSettings settings;
    std::string passThrough;
    std::string want;
  };
  // Applies an edit to default settings, so that a case names only what it changes.
  auto with = [](auto edit) {
    ToolSettings s;
    edit(s);
    return s;
  };
  const std::vector<Case> cases = {
      {ToolSettings{}, "", "0afb06133cc99d5c\n"},
      {ToolSettings{}, pass, "42\t0afb06133cc99d5c\n"},
      {with([](ToolSettings& s) { s.decimal = true; }), "", "791232839227645276\n"},
      {with([](ToolSettings& s) { s.showVerb = s.showDigest = true; }), pass,
       "42\t0afb06133cc99d5c\tget\tget user:?\n"},
      {with([](ToolSettings& s) { s.showVerb = s.showDigest = s.showTags = true; }), "",
       "0afb06133cc99d5c\tget\tget user:?\tapp:billing,user:7\n"},
      {with([](ToolSettings& s) { s.showTags = true; }), "", "0afb06133cc99d5c\tapp:billing,user:7\n"},
      {with([](ToolSettings& s) {
         // The pass-through field keeps its separator as the single byte 0xA7, while the one
         // before the verb is written in UTF-8 as 0xC2 0xA7. The expected literal is split after
         // \xA7 because the hex digits that follow would otherwise be read as part of the escape.
         s.fieldSep = 0xA7;
         s.showVerb = true;
       }),
       "42\xA7", "42\xA7" "0afb06133cc99d5c\xC2\xA7get\n"},
      {with([](ToolSettings& s) {
         // recordSep has no effect on the output line, which ends in a line feed in any case. The
         // expected text holds a NUL, so its length is given: 16 digits + 1 separator + 10 digest
         // bytes + 1 line feed = 28.
         s.recordSep = '\n';
         s.fieldSep = 0;
         s.showDigest = true;
       }),
       "", std::string("0afb06133cc99d5c\0get user:?\n", 28)},
  };
  for (const Case& c : cases) {
    std::string out;
    appendOutputLine(out, c.settings, {c.passThrough, 0x0afb06133cc99d5cULL, "get", "get user:?", &tags});
    EXPECT_EQ(out, c.want);
  }
}

// Three empty columns still give three tabs, so a reader splitting on the separator finds the same
// number of columns in each line.
TEST(AppendOutputLine, EmptyColumnsKeepTheirSeparators) {
  ToolSettings s;
  s.showVerb = s.showDigest = s.showTags = true;
  const Tags none;
  std::string out;
  appendOutputLine(out, s, {{}, 0xd41d8cd98f00b204ULL, "", "", &none});
  EXPECT_EQ(out, "d41d8cd98f00b204\t\t\t\n");
}

// Line breaks and tabs inside the verb, digest and tags columns become
// spaces; the pass-through bytes and the query ID are left alone.
TEST(AppendOutputLine, LineBreaksAndTabsInColumnsBecomeSpaces) {
  ToolSettings s;
  s.showVerb = s.showDigest = s.showTags = true;
  // Each replaced byte gives exactly one space: the value \r\n comes out as two spaces, not one.
  const Tags tags = {{"a\nb", "c\rd"}, {"e", "\r\n"}, {"t\tn", "v\t"}};
  // The text already in the buffer must survive, as the replacement works in place on the appended
  // column only.
  std::string out = "kept";
  // The digest contains a line feed followed by sixteen hex digits and a tab, which written
  // unchanged would look like the line of another record.
  appendOutputLine(out, s, {std::string_view("x\ny\r\t"), 0x0afb06133cc99d5cULL, "se\nl\tect",
                            "select * from `t\ndeadbeefdeadbeef\tselect`\r\n", &tags});
  EXPECT_EQ(out,
            "keptx\ny\r\t0afb06133cc99d5c\tse l ect\tselect * from `t deadbeefdeadbeef select`  "
            "\ta b:c d,e:  ,t n:v \n");
}

// Runs through all 256 byte values, so NUL and the bytes from 0x80 up are covered too. Each byte
// sits at the index of its own value, which lets the three exceptions be set by character.
TEST(KeepOnOneLine, OnlyLineFeedCarriageReturnAndTabChange) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string want = all;
  want['\n'] = ' ';
  want['\r'] = ' ';
  want['\t'] = ' ';
  keepOnOneLine(all.data(), all.size());
  EXPECT_EQ(all, want);
}

// With a threshold of 8, the first 4 bytes stay buffered, the next 6 bring the total to 10 and
// pass it, and the last 3 go out through flush.
TEST(OutputBuffer, WritesAtThresholdAndOnFlush) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    OutputBuffer out(fds[1], 8);
    out.buffer() = "abc\n";
    out.lineDone();  // below the threshold: kept
    out.buffer().append("defgh\n");
    out.lineDone();  // 10 bytes: written
    out.buffer().append("ij\n");
    out.flush();
    EXPECT_FALSE(out.closed());
  }
  // OutputBuffer does not close its descriptor, so the test does. The write end must be closed
  // before the loop below, or read would wait for more data instead of returning 0 at the end.
  close(fds[1]);
  char got[64];
  std::string all;
  for (ssize_t n; (n = read(fds[0], got, sizeof got)) > 0;) all.append(got, static_cast<size_t>(n));
  close(fds[0]);
  EXPECT_EQ(all, "abc\ndefgh\nij\n");
}

}  // namespace
}  // namespace ov::tool
