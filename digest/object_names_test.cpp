/*
 * Checks how quoted names are digested, how collapse prefixes apply and how much of a literal is
 * preserved, on string buffers that are rewritten in place. Case tables feed expectCopies, which
 * compares the bytes written and the read index but not where the listed name starts. The
 * recording tests go one step further: tableState prepares a ScanState, copyAndRecord digests a
 * name and hands its span to the clause tracker, and the listed text is then cut out of the
 * rewritten buffer. Two tests drop exact output and check only bounds, over truncated and
 * pseudo-random names.
 */
#include "digest/object_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digest/clauses.h"
#include "digest/scan_state.h"
#include "digest/settings.h"

namespace ov::digest {
namespace {

// GoogleTest builds a new fixture for each test, so prefixes and patterns set in one test never
// reach another. Within a test they stay in force until replaced, which is why some tests clear
// the list between tables.
class ObjectNamesTest : public ::testing::Test {
 protected:
  EngineSettings settings;
};

struct NameCase {
  const char* name;
  std::string input;  // the view: output position to the end of the buffer
  size_t pos;         // the opening quote within the view
  std::string want;   // bytes written at the start of the view
  // Expected read index counted from the start of the view, not from pos: "xx[T1] rest" with pos 2
  // expects 6.
  size_t next;
  bool keepHex = false;
  // More than the inputs here can fill, so the length limit acts only in cases that set a room of
  // their own.
  ptrdiff_t room = 1000;
};

void expectCopies(const EngineSettings& settings, const std::vector<NameCase>& cases) {
  for (const auto& c : cases) {
    std::string buf = c.input;
    const ObjectNameCopy r = copyObjectName(settings, std::span<char>(buf), c.pos, c.room, c.keepHex);
    // Must come before the comparison: substr shortens an excessive count without complaint, which
    // would hide output running past the buffer.
    ASSERT_LE(r.written, buf.size()) << c.name;
    EXPECT_EQ(buf.substr(0, r.written), c.want) << c.name << ": " << c.input;
    EXPECT_EQ(r.next, c.next) << c.name << ": " << c.input;
  }
}

// A run can grow in two ways. In "[user_abc123]" the 'a' follows '_' and a digit lies ahead, so
// "abc123" is read as one run. In "[node1]" the run starts at the digit and takes back the "de"
// already written: the write index drops from 5 to 3 before '?' is stored, giving "[no?]". The
// lone 'e' of "[file1]" stays. With keepHex neither happens and only digits are replaced.
TEST_F(ObjectNamesTest, DigitAndHexRuns) {
  expectCopies(settings, {
      {"digit run", "[order_2019]", 0, "[order_?]", 12},
      {"all hex with digits", "[deadbeef01]", 0, "[?]", 12},
      {"one hex letter, one digit", "[file1]", 0, "[file?]", 7},
      {"two hex letters merge", "[node1]", 0, "[no?]", 7},
      {"hex run before digit", "[abc1]", 0, "[?]", 6},
      {"hex letters after underscore", "[user_abc123]", 0, "[user_?]", 13},
      {"hex letters without digit", "[cafe]", 0, "[cafe]", 6},
      {"upper-case hex after underscore", "[USER_ABC1]", 0, "[user_?]", 11},
      {"upper-case letter is lowered, starts no run", "[x_E1]", 0, "[x_e?]", 6},
      {"lower-case letter starts the run", "[x_e1]", 0, "[x_?]", 6},
      {"lowered letters merge as a tail", "[x_EE1]", 0, "[x_?]", 7},
      {"upper-case in backquotes", "`col_E1`", 0, "`col_e?`", 8},
      {"hex run through digits", "[a1b2]", 0, "[?]", 6},
      {"separate runs", "[x1y2]", 0, "[x?y?]", 6},
      {"underscore between runs", "[x1_2]", 0, "[x?_?]", 6},
      {"placeholder and hex merge", "[a?1]", 0, "[?]", 5},
      {"single placeholder merges", "[x?1]", 0, "[x?]", 5},
      {"hex letters not after underscore", "[xab1]", 0, "[x?]", 6},
      {"hex letters after underscore, no digit", "[u_abcg1]", 0, "[u_abcg?]", 9},
      {"keep hex: digits only", "[deadbeef01]", 0, "[deadbeef?]", 12, true},
      {"keep hex: each digit run", "[t1_2]", 0, "[t?_?]", 6, true},
      {"keep hex: no merge", "[abc123]", 0, "[abc?]", 8, true},
      {"keep hex: hex after underscore stays", "[user_abc1def]", 0, "[user_abc?def]", 14, true},
  });
}

// A token may go on after a closing quote when only whitespace separates it from another closing
// character. Two backquoted names therefore read as one, while "[a]  [b]" stops at 3 because the
// next byte is '[' and not ']'. The expected lengths count bytes after C++ escapes, so the escaped
// backquote case is six bytes long.
TEST_F(ObjectNamesTest, QuotingAndTokens) {
  expectCopies(settings, {
      {"inner space kept", "[Order Details]", 0, "[order details]", 15},
      {"backquotes", "`Weird Name`", 0, "`weird name`", 12},
      {"double quotes", "\"T1\"", 0, "\"t?\"", 4},
      {"adjacent backquoted names are one token", "`a`  `b`", 0, "`a`  `b`", 8},
      {"bracketed names never merge", "[a]  [b]", 0, "[a]", 3},
      {"closing bracket after whitespace merges", "[a] ]b]", 0, "[a] ]b]", 7},
      {"escaped closing quote", "`a\\`b`", 0, "`a\\`b`", 6},
      {"two backslashes close", "`a\\\\` x", 0, "`a\\\\`", 5},
      {"unterminated", "[abc", 0, "[abc", 4},
      {"unterminated with digits", "[ab1", 0, "[?", 4},
      {"lone opener", "[", 0, "[", 1},
      {"empty name", "[]", 0, "[]", 2},
      {"name behind the output position", "xx[T1] rest", 2, "[t?]", 6},
      {"bytes above 126 copied", "[a\xff]", 0, "[a\xff]", 4},
      {"comment inside a name is name text", "[a/*x*/B]", 0, "[a/*x*/b]", 9},
      {"other quotes inside a name", "`it's \"x\"`", 0, "`it's \"x\"`", 10},
      {"brackets inside backquotes", "`[a]`", 0, "`[a]`", 5},
  });
}

// The digest "[order_?]" takes 9 bytes: a room of 9 keeps it, a room of 8 leaves just the opening
// quote. The read index is 12 both times, so a cut name is still consumed whole. The comparison
// with room is signed; as an unsigned value, -4 would count as a huge room.
TEST_F(ObjectNamesTest, LengthLimitCutsBackToTheQuote) {
  expectCopies(settings, {
      {"fits exactly", "[order_2019]", 0, "[order_?]", 12, false, 9},
      {"one byte short", "[order_2019]", 0, "[", 12, false, 8},
      {"no room at all", "[t]", 0, "[", 3, false, -4},
  });
}

// The rule is tried at the start of the body and after each dot, so "tmp_" inside "my_tmp_1" is
// left to the number rule. The byte required after the prefix may be the closing quote: "[tmp_]"
// matches with an empty tail and gets no '?'. In "[tmp_$a]" the tail is empty too, as '$' cannot
// start it, and "$a" is copied as ordinary text.
TEST_F(ObjectNamesTest, PrefixCollapse) {
  settings.CollapsePrefixes = {"temp_", "tmp_"};
  expectCopies(settings, {
      {"prefix and digits", "[temp_123]", 0, "[temp_?]", 10},
      {"prefix and letters", "[Temp_ab]", 0, "[temp_?]", 9},
      {"every dotted component", "[dbo.tmp_x1]", 0, "[dbo.tmp_?]", 12},
      {"not inside a component", "[my_tmp_1]", 0, "[my_tmp_?]", 10},
      {"prefix alone", "[tmp_]", 0, "[tmp_]", 6},
      {"prefix needs a byte after it", "[tmp_", 0, "[tmp_", 5},
      {"longer word is no prefix", "[tmpx]", 0, "[tmpx]", 6},
      {"dollar after the first tail byte", "[tmp_a$b]", 0, "[tmp_?]", 9},
      {"dollar first is not skipped", "[tmp_$a]", 0, "[tmp_$a]", 8},
      {"prefix again after a dot", "[tmp_x.tmp_y]", 0, "[tmp_?.tmp_?]", 13},
  });
  // "[temp_123]" digests the same with or without the list, since the number rule replaces "123"
  // as well. The letters of "[Temp_ab]" are what show that the prefixes are gone.
  settings.CollapsePrefixes.clear();
  expectCopies(settings, {
      {"no list: number rule", "[temp_123]", 0, "[temp_?]", 10},
      {"no list: letters stay", "[Temp_ab]", 0, "[temp_ab]", 9},
  });
  // Both entries match "[tmp_x]", so list order decides, and the entry is written in its own
  // spelling, upper case included. "[tmpx]" fails "TMP_" at the fourth byte and falls to "tmp",
  // with 'x' as the skipped tail.
  settings.CollapsePrefixes = {"TMP_", "tmp"};
  expectCopies(settings, {
      {"written as listed, first match wins", "[tmp_x]", 0, "[TMP_?]", 7},
      {"shorter entry after", "[tmpx]", 0, "[tmp?]", 6},
  });
}

TEST_F(ObjectNamesTest, PreservedLiterals) {
  ASSERT_EQ(settings.SetPreserveLiteralRegexp("*"), std::nullopt);
  expectCopies(settings, {
      {"all kept", "[My_Table_123]", 0, "[my_table_123]", 14},
      {"all kept, unterminated", "[A1", 0, "[a1", 3},
  });
  // For "[abc_1]" the match covers 3 of 5 body bytes: they are lowered, and digesting resumes at
  // '_'. Kept bytes are not shielded from the number rule, which looks back over the output: in
  // "[abc123]" the digit run takes the kept "abc" into its '?'. "[ABC]" shows that the pattern
  // matches without regard to case.
  ASSERT_EQ(settings.SetPreserveLiteralRegexp("^abc"), std::nullopt);
  expectCopies(settings, {
      {"kept prefix, rest digested", "[abc_1]", 0, "[abc_?]", 7},
      {"whole body kept", "[ABC]", 0, "[abc]", 5},
      {"kept prefix merges into the placeholder", "[abc123]", 0, "[?]", 8},
      {"no match at the start", "[xabc1]", 0, "[x?]", 7},
      {"too short to search", "[]", 0, "[]", 2},
  });
  // The body digest starts out as if a dot had just been read, even when it resumes in the middle
  // of a name, so a prefix can match there.
  settings.CollapsePrefixes = {"tmp_"};
  expectCopies(settings, {{"prefix rule right after the kept part", "[abctmp_1]", 0, "[abctmp_?]", 10}});
  settings.CollapsePrefixes.clear();
  // The byte before the resume point is read from the view, so the kept '_' lets "cd1" start a hex
  // run.
  ASSERT_EQ(settings.SetPreserveLiteralRegexp("^ab_"), std::nullopt);
  expectCopies(settings, {{"hex run right after a kept underscore", "[ab_cd1]", 0, "[ab_?]", 8}});
  // The pattern does occur in "ab1", but at the second byte; the match is anchored to the first,
  // so nothing is kept.
  ASSERT_EQ(settings.SetPreserveLiteralRegexp("b"), std::nullopt);
  expectCopies(settings, {{"match must start the body", "[ab1]", 0, "[?]", 5}});
  ASSERT_EQ(settings.SetPreserveLiteralRegexp("x*"), std::nullopt);
  expectCopies(settings, {{"empty match keeps nothing", "[ab1]", 0, "[?]", 5}});
}

// A tablesEnd of -1 means the FROM part is still open; another value marks it as ended. An empty
// want means the name must not be listed.
struct RecordCase {
  const char* name;
  std::string input;
  bool expectTable;
  int64_t tablesEnd;
  bool inExecComment;
  bool gate;
  bool collapse;
  ptrdiff_t room;
  std::vector<std::string> want;
};

// A core call's state expecting a table name under the given switches.
ScanState tableState(const EngineSettings& settings, bool expectTable, int64_t tablesEnd, bool inExecComment,
                     bool gate, bool collapse) {
  ScanState st;
  // The state holds a pointer, so the settings must outlive it; the tests pass the fixture's
  // member.
  st.settings = &settings;
  st.clause.expectTable = expectTable;
  st.clause.tablesEnd = tablesEnd;
  st.clause.tablesRegexpGate = gate;
  st.clause.collapseTables = collapse;
  st.inExecComment = inExecComment;
  return st;
}

// Copies the name at view[pos] (view starting at buf[viewStart]) and hands
// its span to the clause tracker, as the core's quoted-name rule does.
ObjectNameCopy copyAndRecord(ScanState& st, std::string& buf, size_t viewStart, size_t pos, ptrdiff_t room,
                             bool keepHex = false) {
  const ObjectNameCopy r =
      copyObjectName(*st.settings, std::span<char>(buf).subspan(viewStart), pos, room, keepHex);
  // nameStart counts from the view, so viewStart is added to get a position in buf. For a name
  // kept whole or cut for room, nameStart equals written: the span has length 0 and must leave no
  // entry.
  recordQuotedTableName(st, viewStart + r.nameStart, r.written - r.nameStart);
  return r;
}

// Either the gate or collapsing is enough for a name to be listed, provided a table is expected,
// the FROM part is open and no version comment surrounds it. With a room of 2 the four-byte digest
// "[t?]" is cut to its quote, which leaves an empty span.
TEST_F(ObjectNamesTest, TableRecording) {
  const std::vector<RecordCase> cases = {
      {"collapse on", "[T1] x", true, -1, false, false, true, 100, {"[t?]"}},
      {"gate on", "[T1]", true, -1, false, true, false, 100, {"[t?]"}},
      {"no table expected", "[T1]", false, -1, false, true, true, 100, {}},
      {"after the FROM part", "[T1]", true, 7, false, true, true, 100, {}},
      {"inside a version comment", "[T1]", true, -1, true, true, true, 100, {}},
      {"collapsing off", "[T1]", true, -1, false, false, false, 100, {}},
      {"cut by the limit", "[T1]", true, -1, false, false, true, 2, {}},
      {"joined backquoted names are one entry", "`a`  `b`", true, -1, false, false, true, 100,
       {"`a`  `b`"}},
  };
  for (const auto& c : cases) {
    // Ten filler bytes put the view at offset 10, so a position recorded relative to the view
    // instead of the buffer would select the wrong text.
    std::string buf = "0123456789" + c.input;
    ScanState st = tableState(settings, c.expectTable, c.tablesEnd, c.inExecComment, c.gate, c.collapse);
    const ObjectNameCopy r = copyAndRecord(st, buf, 10, 0, c.room);
    std::vector<std::string> got;
    int64_t total = 0;
    for (const TableName& n : st.tables.names) {
      EXPECT_FALSE(n.isSubquery);
      got.push_back(buf.substr(static_cast<size_t>(n.pos), static_cast<size_t>(n.len)));
      total += n.len;
    }
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(st.tables.total, total) << c.name;
    // Listing a name uses up the expectation; a name that is not listed leaves it as it was.
    EXPECT_EQ(st.clause.expectTable, c.expectTable && c.want.empty()) << c.name;
    EXPECT_LE(r.written, buf.size() - 10) << c.name;
  }
}

TEST_F(ObjectNamesTest, SecondNameIsNotRecorded) {
  std::string buf = "[a] [b]";
  ScanState st = tableState(settings, true, -1, false, false, true);
  const ObjectNameCopy r = copyAndRecord(st, buf, 0, 0, 100);
  ASSERT_EQ(r.next, 3u);
  // The first name was recorded and cleared expectTable in the same state, so this one is digested
  // but adds no entry. Its view starts at 4, right at its own opening quote.
  copyAndRecord(st, buf, 4, 0, 100);
  ASSERT_EQ(st.tables.names.size(), 1u);
  EXPECT_EQ(st.tables.names[0].pos, 0);
  EXPECT_EQ(st.tables.names[0].len, 3);
  EXPECT_EQ(st.tables.total, 3);
  EXPECT_FALSE(st.clause.expectTable);
}

TEST_F(ObjectNamesTest, RecordedSpanStartsBeforeThePreservedPrefixEnd) {
  // The entry runs from one byte before the digested tail (index h - 1).
  ASSERT_EQ(settings.SetPreserveLiteralRegexp("^abc"), std::nullopt);
  std::string buf = "[abc_1]";
  ScanState st = tableState(settings, true, -1, false, false, true);
  const ObjectNameCopy r = copyAndRecord(st, buf, 0, 0, 100);
  ASSERT_EQ(buf.substr(0, r.written), "[abc_?]");
  ASSERT_EQ(st.tables.names.size(), 1u);
  const TableName& name = st.tables.names[0];
  // The match keeps 3 bytes, so the digested part starts at index 4 and the entry at 3. With 7
  // bytes written, the entry is the last 4 of "[abc_?]".
  EXPECT_EQ(buf.substr(static_cast<size_t>(name.pos), static_cast<size_t>(name.len)), "c_?]");
}

// A name kept verbatim by the preserve-literals rule (all literals, or a
// pattern matching the whole body) is not listed and leaves the table
// expected; a partly kept or unmatched name is listed.
TEST_F(ObjectNamesTest, NamesKeptWholeAreNotRecorded) {
  struct Case {
    const char* name;
    const char* pattern;
    std::string input;
    std::string digest;
    std::vector<std::string> want;
  };
  // The match length against the body length decides. "^cd" covers all of "cd", so nothing is
  // listed; in "[cdx]" it covers 2 of 3 bytes, and the entry starts at index 2, the last kept
  // byte, giving "dx]". A pattern that fails at the first byte keeps nothing, so the whole name is
  // listed, quotes included.
  const std::vector<Case> cases = {
      {"all literals kept", "*", "[Cd1]", "[cd1]", {}},
      {"pattern matches the whole body", "^CD", "[CD]", "[cd]", {}},
      {"backquoted, whole body", "^cd", "`cd`", "`cd`", {}},
      {"double-quoted, whole body", "^c.", "\"cd\"", "\"cd\"", {}},
      {"pattern matches a prefix", "^cd", "[cdx]", "[cdx]", {"dx]"}},
      {"pattern does not match", "^zz", "[cd]", "[cd]", {"[cd]"}},
      {"pattern matches inside only", "d", "[cd]", "[cd]", {"[cd]"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(settings.SetPreserveLiteralRegexp(c.pattern), std::nullopt) << c.name;
    std::string buf = "0123456789" + c.input;
    ScanState st = tableState(settings, true, -1, false, false, true);
    const ObjectNameCopy r = copyAndRecord(st, buf, 10, 0, 100);
    EXPECT_EQ(buf.substr(10, r.written), c.digest) << c.name;
    std::vector<std::string> got;
    for (const TableName& n : st.tables.names)
      got.push_back(buf.substr(static_cast<size_t>(n.pos), static_cast<size_t>(n.len)));
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(st.clause.expectTable, c.want.empty()) << c.name;
  }
}

// Any text, at any position, digests without reading or writing outside
// the view and without the output overtaking the read position.
TEST_F(ObjectNamesTest, StaysInsideTheView) {
  // A one-byte prefix does not fit the filter's two-byte lanes and makes it pass every input whose
  // first byte passes, so collapsePrefix also gets to see names that end right after 't'.
  settings.CollapsePrefixes = {"tmp_", "t"};
  const std::vector<std::string> texts = {
      "[tmp_", "[t", "`a\\`", "[_a1]", "[.tmp_1.t1]", "[\xff\xa0]", "\"ab\"  \"c", "[_ab",
  };
  for (const std::string& t : texts) {
    // Cutting each text at every length puts the end of the buffer inside escapes, prefixes and
    // possible hex runs, where a lookahead could run past it.
    for (size_t len = 1; len <= t.size(); ++len) {
      for (bool keepHex : {false, true}) {
        std::string buf = "ab" + t.substr(0, len);
        const ObjectNameCopy r = copyObjectName(settings, std::span<char>(buf), 2, 100, keepHex);
        EXPECT_LE(r.next, buf.size());
        // The name starts at 2 and output at 0, so a written count above next would mean that
        // unread input had been overwritten.
        EXPECT_LE(r.written, r.next);
        EXPECT_LE(r.nameStart, r.written);
      }
    }
  }
}

TEST_F(ObjectNamesTest, CollapsePrefixForUnquotedWords) {
  settings.CollapsePrefixes = {"temp_", "tmp_"};
  struct Case {
    std::string input;
    size_t matchLimit;
    std::string want;
    PrefixCollapse result;
  };
  // matchLimit bounds the prefix and the byte it needs after it; the tail may run on to the end of
  // the buffer. "tmp_12345 x" consumes 4 + 5 bytes and writes 4 + 1. In "tmp_ x" the space
  // satisfies the need for a further byte but is no word byte, so there is no tail and no '?'.
  const std::vector<Case> cases = {
      {"tmp_12345 x", 11, "tmp_?", {true, 9, 5}},
      {"TMP_abc", 7, "tmp_?", {true, 7, 5}},
      {"tmp_", 4, "", {false, 0, 0}},
      {"tmp_ x", 6, "tmp_", {true, 4, 4}},
      {"tmp_a", 4, "", {false, 0, 0}},  // the limit leaves no byte after it
      {"tempo", 5, "", {false, 0, 0}},
  };
  for (const auto& c : cases) {
    std::string buf = c.input;
    const PrefixCollapse r = collapsePrefix(settings.CollapsePrefixes, std::span<char>(buf), 0, 0, c.matchLimit, buf.size());
    EXPECT_EQ(r.matched, c.result.matched) << c.input;
    EXPECT_EQ(r.consumed, c.result.consumed) << c.input;
    EXPECT_EQ(r.written, c.result.written) << c.input;
    EXPECT_EQ(buf.substr(0, r.written), c.want) << c.input;
  }
  // Written behind the read position.
  std::string buf = "a, Temp_x1 y";
  // Reads from 3 and writes from 1: "Temp_" and the tail "x1" make 7 bytes consumed, while
  // "temp_?" fills indexes 1 to 6 and leaves the 'a' at 0 alone.
  const PrefixCollapse r = collapsePrefix(settings.CollapsePrefixes, std::span<char>(buf), 3, 1, buf.size(), buf.size());
  EXPECT_TRUE(r.matched);
  EXPECT_EQ(r.consumed, 7u);
  EXPECT_EQ(buf.substr(0, 1 + r.written), "atemp_?");
}

TEST_F(ObjectNamesTest, PreservedLiteralLength) {
  // No pattern is set yet, so the pointer is null and the length is 0.
  EXPECT_EQ(preservedLiteralLength(settings.PreserveLiteralRegexp.get(), "abc"), 0u);
  ASSERT_EQ(settings.SetPreserveLiteralRegexp("[a-z]+_id"), std::nullopt);
  EXPECT_EQ(preservedLiteralLength(settings.PreserveLiteralRegexp.get(), "user_id = 1"), 7u);
  EXPECT_EQ(preservedLiteralLength(settings.PreserveLiteralRegexp.get(), "x user_id"), 0u);
  ASSERT_EQ(settings.SetPreserveLiteralRegexp("a|ab"), std::nullopt);
  EXPECT_EQ(preservedLiteralLength(settings.PreserveLiteralRegexp.get(), "abc"), 1u);  // leftmost-first
  ASSERT_EQ(settings.SetPreserveLiteralRegexp("x*"), std::nullopt);
  EXPECT_EQ(preservedLiteralLength(settings.PreserveLiteralRegexp.get(), "abc"), 0u);  // empty match
  EXPECT_EQ(preservedLiteralLength(settings.PreserveLiteralRegexp.get(), "xxa"), 2u);
  // The empty alternative matches only at the end of the text and "bc" only at the second byte of
  // "abc", so no match starts at its first byte.
  ASSERT_EQ(settings.SetPreserveLiteralRegexp("bc|$"), std::nullopt);
  EXPECT_EQ(preservedLiteralLength(settings.PreserveLiteralRegexp.get(), "abc"), 0u);
  EXPECT_EQ(preservedLiteralLength(settings.PreserveLiteralRegexp.get(), "bcd"), 2u);
}

}  // namespace
}  // namespace ov::digest

namespace ov::digest {
namespace {

// Random names over a small alphabet of quotes, digits, hex letters, dots and
// prefix bytes: nothing is read or written outside the view and the output
// never overtakes the read position.
TEST_F(ObjectNamesTest, RandomNamesAreSafe) {
  settings.CollapsePrefixes = {"tmp_", "T"};
  const std::string alphabet = "[]`\"\\ ._$?aAfFgtTmp_09\xff";
  // The fixed seed makes each run produce the same names, so a failure can be repeated. The
  // unsigned arithmetic wraps by definition.
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, and the callers take small
    // remainders, so the upper half is used.
    return seed >> 16;
  };
  for (int round = 0; round < 4000; ++round) {
    // The first half runs without a pattern, which leaves the plain-name shortcut open; setting
    // one closes it and sends every later name through the preserve rule and the full digest.
    if (round == 2000) {
      ASSERT_EQ(settings.SetPreserveLiteralRegexp("^[a-f]+"), std::nullopt);
    }
    const std::string quotes = "[`\"";
    std::string buf(next() % 3, 'x');
    const size_t pos = buf.size();
    buf.push_back(quotes[next() % quotes.size()]);
    const size_t len = next() % 16;
    for (size_t i = 0; i < len; ++i) buf.push_back(alphabet[next() % alphabet.size()]);
    // Ranges from -2 to 17, so limits that are negative, too small and ample all occur for names
    // of up to 16 bytes.
    const ptrdiff_t room = static_cast<ptrdiff_t>(next() % 20) - 2;
    const ObjectNameCopy r = copyObjectName(settings, std::span<char>(buf), pos, room, round % 3 == 0);
    ASSERT_LE(r.next, buf.size()) << buf;
    // At least the opening quote is consumed, so a caller that resumes at next always advances.
    ASSERT_GT(r.next, pos) << buf;
    ASSERT_LE(r.written, r.next - pos) << buf;
    // The opening quote is written even when room is zero or negative, so a caller must allow for
    // one byte beyond its limit.
    ASSERT_GE(r.written, 1u) << buf;
    ASSERT_LE(r.nameStart, r.written) << buf;
  }
}

}  // namespace
}  // namespace ov::digest
