/*
 * Runs the parenthesis rules first one at a time on hand-built scan states, then through complete
 * Digest calls. A Harness keeps input and output in one buffer, as the rules do: the digest grows
 * at writePos while unread text starts at readPos, so many checks assert that the first never
 * passes the second. Rules that need a nested call are tested in two halves: the request left in
 * st.call, and the copy-back from a faked NestedResult. The closing tests run the repeated-group
 * search over long runs and compare it with a plain restatement of its rule on pseudo-random
 * digests.
 */
#include "digest/lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "digest/digest.h"
#include "digest/flags.h"
#include "digest/settings.h"

namespace ov::digest {
namespace {

// Largest size_t, used as a marker so that a case can ask for the real text length without
// counting it; a scanLimit of 0 stays usable as a true limit.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

// A hand-made scan state over a copy of `text`: the digest so far is the
// first `writePos` bytes, reading continues at `readPos`.
struct Harness {
  std::string buf;
  Tags tags;
  std::string comments;
  ScanState st;

  // The state keeps raw pointers into buf, tags and comments of this same object, so they are set
  // in the body, after the text has been moved into its final place. Both flag fields get the same
  // value, as nothing has changed the flags yet.
  Harness(std::string text, size_t writePos, size_t readPos, uint32_t flags, size_t scanLimit = kNoLimit)
      : buf(std::move(text)) {
    st.buf = buf.data();
    st.settings = &EngineDefaults();
    st.bufferLength = buf.size();
    // Separate from bufferLength, because several rules test the two on their own: scanLimit says
    // where digesting stops, while the bytes behind it still exist in the buffer and can be looked
    // at.
    st.scanLimit = scanLimit == kNoLimit ? buf.size() : scanLimit;
    st.inputLimit = buf.size();
    st.writePos = writePos;
    st.readPos = readPos;
    st.flagsArg = flags;
    st.flags = flags;
    // A double quote counts as the alternative string quote just for MySQL without ANSI quotes; -1
    // lies outside the unsigned byte range and means there is none.
    st.quoteAlt = (flags & FlagDialectMySQL) != 0 && (flags & FlagAnsiQuotes) == 0 ? '"' : -1;
    st.separators = GetSeparator(DefaultDelimiters);
    st.splits = GetSplit(DefaultDelimiters);
    st.tags = &tags;
    st.comments = &comments;
  }

  // State right after the core wrote the byte before `pos` of an input that
  // has been copied unchanged so far.
  static Harness at(std::string text, size_t pos, uint32_t flags, size_t scanLimit = kNoLimit) {
    // Both cursors get the same position, so the rule starts with no slack between output and
    // input. Returning the temporary directly builds it in the caller's variable, which keeps the
    // pointers inside st valid.
    return Harness(std::move(text), pos, pos, flags, scanLimit);
  }

  // Bytes from writePos on are leftovers of the input or of cut output and are no part of the
  // digest.
  std::string digest() const { return buf.substr(0, st.writePos); }
};

constexpr uint32_t My = FlagDialectMySQL;
constexpr uint32_t Pg = FlagDialectPgSQL;
constexpr uint32_t Ms = FlagDialectMSSQL;

// ---------------------------------------------------------------------------
// Opening parenthesis: IN lists, value lists, plain groups.

struct OpenCase {
  const char* name;
  uint32_t flags;
  std::string text;
  size_t pos;        // just after the '(' the core wrote
  size_t scanLimit;  // kNoLimit: the whole text
  std::string digest;
  // Expected input cursor after the rule, counted in the original text. It shows how much the list
  // scan swallowed: in "id in (1,2,3) x" it is 13, just behind the ')'.
  size_t readPos;
  // 0 for IN and value lists, which consume their own ')' and so never raise the depth; 1 for a
  // plain group, whose ')' is left for closeParenRule to count down.
  int64_t parenDepth;
};

class OpenParenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenParenTest, DigestsTheList) {
  const OpenCase& c = GetParam();
  Harness h = Harness::at(c.text, c.pos, c.flags, c.scanLimit);
  // Continue means the list was finished without a nested call. Cases whose first word is a full
  // "select" would return Step::Call and therefore have a test of their own.
  EXPECT_EQ(openParenRule(h.st), Step::Continue);
  EXPECT_EQ(h.digest(), c.digest);
  EXPECT_EQ(h.st.readPos, c.readPos);
  EXPECT_EQ(h.st.parenDepth, c.parenDepth);
  ASSERT_FALSE(h.st.openMarks.empty());
  // The mark must hold writePos as it was on entry, just behind the '('. It is recorded before any
  // list scan, since closing the list can call repeatedGroups, which needs the group's start.
  EXPECT_EQ(h.st.openMarks.front(), c.pos);
  // Guards the in-place rule: output that overtook readPos would overwrite input not yet read.
  EXPECT_LE(h.st.writePos, h.st.readPos);
}

// An IN list gets '?' only if a value was seen and '(' is still the last byte written. So "(a, b,
// user_123, NULL, 1)" keeps its names and a trailing comma, and "(abc123)", whose word is dropped
// whole, ends as "()". A value list writes one '?' for all its rows, and writes ')' whenever there
// is room, even if the text was cut before it: "(1,2,3" with limit 13 gives "(?)". "field("
// matches behind any byte, while "value" and "values" need a non-word byte before them.
INSTANTIATE_TEST_SUITE_P(
    Lists, OpenParenTest,
    ::testing::Values(
        // IN lists.
        OpenCase{"InNumbers", My, "id in (1,2,3) x", 7, kNoLimit, "id in (?)", 13, 0},
        OpenCase{"InSpaced", My, "id in ( 1 , 2 , 3 ) x", 7, kNoLimit, "id in (?)", 19, 0},
        OpenCase{"InNoSpace", My, "x in(1)", 5, kNoLimit, "x in(?)", 7, 0},
        OpenCase{"InNames", My, "id in (a, b)", 7, kNoLimit, "id in (a,b)", 12, 0},
        OpenCase{"InMixed", My, "id in (a, b, user_123, NULL, 1)", 7, kNoLimit, "id in (a,b,user?,)", 31, 0},
        OpenCase{"InEmpty", My, "id in ()", 7, kNoLimit, "id in ()", 8, 0},
        OpenCase{"InFunction", My, "id in (lower(x))", 7, kNoLimit, "id in (lower", 12, 0},
        OpenCase{"InStrings", My, "id in ('a', \"b\") x", 7, kNoLimit, "id in (?)", 16, 0},
        OpenCase{"InAdjacentStrings", My, "id in ('a' \"b\" 'c')", 7, kNoLimit, "id in (?)", 19, 0},
        OpenCase{"InPgDoubledQuote", Pg, "id in ('it''s', 'x')", 7, kNoLimit, "id in (?)", 20, 0},
        OpenCase{"InPlaceholders", My, "id in (?, ?, ?)", 7, kNoLimit, "id in (?)", 15, 0},
        OpenCase{"InNegative", My, "id in (-1, +2)", 7, kNoLimit, "id in (?)", 14, 0},
        OpenCase{"InOperatorName", My, "id in (-x)", 7, kNoLimit, "id in (-x)", 10, 0},
        OpenCase{"InComment", My, "id in (/* a=b */ 1)", 7, kNoLimit, "id in (?)", 19, 0},
        OpenCase{"InNullOnly", My, "id in (null)", 7, kNoLimit, "id in (?)", 12, 0},
        OpenCase{"InSelectAfterValue", My, "id in (1, select)", 7, kNoLimit, "id in (select)", 17, 0},
        OpenCase{"InHexName", My, "id in (abc123)", 7, kNoLimit, "id in ()", 14, 0},
        OpenCase{"InQuotedName", My, "id in (`Col1`, 2)", 7, kNoLimit, "id in (`col?`)", 17, 0},
        OpenCase{"InBracketName", Ms, "id in ([Col1])", 7, kNoLimit, "id in ([col?])", 14, 0},
        OpenCase{"InAnsiName", My | FlagAnsiQuotes, "id in (\"A\")", 7, kNoLimit, "id in (\"a\")", 11, 0},
        OpenCase{"InPgParams", Pg, "id in ($1, $2)", 7, kNoLimit, "id in (?)", 14, 0},
        OpenCase{"InPgParamGroup", Pg, "id in (($1))", 7, kNoLimit, "id in (?)", 12, 0},
        OpenCase{"InPgParamGroupSpaced", Pg, "id in (( $12 ) )", 7, kNoLimit, "id in (?)", 16, 0},
        OpenCase{"InPgGroupNotParam", Pg, "id in ((a))", 7, kNoLimit, "id in (", 7, 0},
        OpenCase{"InDollarNotPg", My, "id in ($1)", 7, kNoLimit, "id in (", 7, 0},
        OpenCase{"InNestedNotPg", My, "id in ((1))", 7, kNoLimit, "id in (", 7, 0},
        OpenCase{"InUnclosed", My, "id in (1, 2", 7, kNoLimit, "id in (?", 11, 0},
        // Lists that cross scanLimit.
        OpenCase{"InLimitMidList", My, "id in (1,2,3)", 7, 10, "id in (?", 10, 0},
        OpenCase{"InLimitAtParen", My, "id in (1,2,3)", 7, 7, "id in (", 7, 0},
        OpenCase{"InLimitBeforeClose", My, "id in (1,2,3)", 7, 12, "id in (?", 12, 0},
        OpenCase{"InLimitWordCut", My, "b in (select c", 6, 8, "b in (se", 8, 0},
        OpenCase{"InLimitPgGroup", Pg, "id in (( $1 x", 7, 11, "id in (?", 11, 0},
        OpenCase{"InPgGroupTooShort", Pg, "id in (($1", 7, kNoLimit, "id in (", 7, 0},
        // Value lists.
        OpenCase{"Values", My, "x values (1,'x'),(2,'y') on x", 10, kNoLimit, "x values (?) ", 25, 0},
        OpenCase{"ValuesFunction", My, "a=values(a)", 9, kNoLimit, "a=values(?)", 11, 0},
        OpenCase{"ValuesRows", My, "x values (1,2),(3,4), (5,6)", 10, kNoLimit, "x values (?)", 27, 0},
        OpenCase{"ValuesMore", My, "x field(a, 1, 2, 3), value (1)", 8, kNoLimit, "x field(?), ", 21, 0},
        OpenCase{"FieldAfterWord", My, "xfield(a)", 7, kNoLimit, "xfield(?)", 9, 0},
        OpenCase{"ValueSpaced", My, " value (1) ", 8, kNoLimit, " value (?)", 11, 0},
        OpenCase{"ValuesEmpty", My, "x values ()", 10, kNoLimit, "x values ()", 11, 0},
        OpenCase{"ValuesOnlySpaces", My, "x values (  ,/* a=b */ ) x", 10, kNoLimit, "x values () ", 25, 0},
        OpenCase{"ValuesNested", My, "x values ((1),(2)) x", 10, kNoLimit, "x values (?) ", 19, 0},
        OpenCase{"ValuesNotEqual", My, "x values(1) != 2", 9, kNoLimit, "x values(?) ", 12, 0},
        OpenCase{"ValuesBang", My, "x values(1) ! 2", 9, kNoLimit, "x values(?) ", 14, 0},
        OpenCase{"ValuesPgDoubled", Pg, "x values ('a'')') x", 10, kNoLimit, "x values (?) ", 18, 0},
        OpenCase{"ValuesAnsiQuote", My | FlagAnsiQuotes, "x values (\")\") x", 10, kNoLimit, "x values (?)", 12, 0},
        OpenCase{"ValuesLimitInside", My, "x values (1,2,3", 10, 13, "x values (?)", 13, 0},
        OpenCase{"ValuesLimitOneByte", My, "x values (1,2,3", 10, 11, "x values (?", 11, 0},
        OpenCase{"ValuesLimitNoRoomForComma", My, "x values (1),(2)", 10, 13, "x values (?)", 13, 0},
        OpenCase{"ValuesAfterWordIsPlain", My, "xvalues (1)", 9, kNoLimit, "xvalues (", 9, 1},
        OpenCase{"ValuesAtStartIsPlain", My, "values (1)", 8, kNoLimit, "values (", 8, 1},
        OpenCase{"FieldAtStartIsPlain", My, "field(1)", 6, kNoLimit, "field(", 6, 1},
        // Plain groups.
        OpenCase{"Plain", My, "f(  a)", 2, kNoLimit, "f(", 4, 1},
        OpenCase{"InAtStartIsPlain", My, "in(1)", 3, kNoLimit, "in(", 3, 1},
        OpenCase{"JoinIsPlain", My, "join(1)", 5, kNoLimit, "join(", 5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The request must point at the word itself, so leading spaces and comments are passed first.
// Nothing may be written before the call, because its digest is copied to the current writePos
// afterwards.
TEST(OpenParenRule, InListSubqueryAsksForNestedCall) {
  for (const char* text : {"id in (select 1)", "id in ( SELECT 1)", "id in (/* t=v */ select 1)"}) {
    SCOPED_TRACE(text);
    std::string s = text;
    Harness h = Harness::at(s, 7, My);
    ASSERT_EQ(openParenRule(h.st), Step::Call);
    EXPECT_EQ(h.st.call.resume, Resume::InListSubquery);
    EXPECT_TRUE(h.st.call.nested);
    // Compared without case because the IN-list rule recognises the word but leaves the buffer
    // bytes as they are: the second text still holds "SELECT" at call.start.
    EXPECT_TRUE(strncasecmp(h.buf.data() + h.st.call.start, "select", 6) == 0);
    EXPECT_EQ(h.digest(), "id in (");
  }
}

// A comment is passed without marking the list as seen; the '?' here comes from the 1 behind it.
// The tag must still reach st.tags.
TEST(OpenParenRule, InListCollectsCommentTags) {
  Harness h = Harness::at("id in (/* app=web */ 1)", 7, My);
  openParenRule(h.st);
  EXPECT_EQ(h.digest(), "id in (?)");
  ASSERT_EQ(h.tags.size(), 1u);
  EXPECT_EQ(h.tags[0], (Tag{"app", "web"}));
}

// '/' is one of the bytes that stop the fast run inside a value list. If it were taken as an
// ordinary byte, the comment's text would be skipped as list content and its tag lost.
TEST(OpenParenRule, ValueListCollectsCommentTags) {
  Harness h = Harness::at("x values (1 /* a=b */)", 10, My);
  openParenRule(h.st);
  EXPECT_EQ(h.digest(), "x values (?)");
  ASSERT_EQ(h.tags.size(), 1u);
  EXPECT_EQ(h.tags[0], (Tag{"a", "b"}));
}

// ---------------------------------------------------------------------------
// Closing parenthesis.

TEST(CloseParenTest, TopLevelLowersDepthAndRecordsMark) {
  // The space before the ')' is replaced by the ')' and writePos drops from 5 to 4. This happens
  // before the mark is recorded, so the closing mark is 4, the end of the tightened text.
  Harness h = Harness::at("f(a )", 5, My);
  h.st.parenDepth = 1;
  h.st.openMarks = {2};
  EXPECT_EQ(closeParenRule(h.st), Step::Continue);
  EXPECT_EQ(h.digest(), "f(a)");
  EXPECT_EQ(h.st.parenDepth, 0);
  EXPECT_EQ(h.st.closeMarks, (std::vector<size_t>{4}));
  EXPECT_FALSE(h.st.closedByParen);
}

// The depth is not clamped at 0: an extra ')' at top level stays in the digest and takes the count
// to -1.
TEST(CloseParenTest, UnbalancedTopLevelGoesNegative) {
  Harness h = Harness::at("a)", 2, My);
  EXPECT_EQ(closeParenRule(h.st), Step::Continue);
  EXPECT_EQ(h.st.parenDepth, -1);
  EXPECT_EQ(h.digest(), "a)");
}

// Two bytes go: the space is first overwritten by the ')', giving "select b)", then that ')' is
// dropped, taking writePos from 10 to 8. The caller writes the parenthesis itself after the
// copy-back, and for the same reason no closing mark is recorded here.
TEST(CloseParenTest, NestedAtDepthZeroEndsTheCall) {
  Harness h = Harness::at("select b )", 10, My);
  h.st.nested = true;
  EXPECT_EQ(closeParenRule(h.st), Step::Finish);
  EXPECT_EQ(h.digest(), "select b");
  EXPECT_TRUE(h.st.closedByParen);
  EXPECT_TRUE(h.st.closeMarks.empty());
}

// A positive depth means the ')' belongs to a group opened inside the subquery, so even a nested
// call treats it as an ordinary close and goes on.
TEST(CloseParenTest, NestedInsideGroupContinues) {
  Harness h = Harness::at("select (b)", 10, My);
  h.st.nested = true;
  h.st.parenDepth = 1;
  h.st.openMarks = {8};
  EXPECT_EQ(closeParenRule(h.st), Step::Continue);
  EXPECT_EQ(h.st.parenDepth, 0);
  EXPECT_FALSE(h.st.closedByParen);
}

// ---------------------------------------------------------------------------
// Array subscripts.

struct ArrayCase {
  const char* name;
  std::string text;
  size_t pos;
  size_t scanLimit;
  std::string digest;
  // One past the ']' that matches the opening bracket, or the limit when there is none.
  size_t readPos;
};

class ArrayTest : public ::testing::TestWithParam<ArrayCase> {};

// The Pg flag only sets up the state. The rule itself does not check the dialect, so the choice to
// call it lies with the caller.
TEST_P(ArrayTest, CollapsesSubscript) {
  const ArrayCase& c = GetParam();
  Harness h = Harness::at(c.text, c.pos, Pg, c.scanLimit);
  arraySubscriptRule(h.st);
  EXPECT_EQ(h.digest(), c.digest);
  EXPECT_EQ(h.st.readPos, c.readPos);
}

// Only a digit or an inner '[' counts as content, so "array['a']" collapses to "array[]" while
// "array[[a],[b]]" gives "array[?]". The scan counts brackets but does not know quotes. If the
// text or limit ends first, '?' is written without a ']', as in "array[1,2", which becomes
// "array[?".
INSTANTIATE_TEST_SUITE_P(
    Lists, ArrayTest,
    ::testing::Values(ArrayCase{"Numbers", "array[1,2,3] x", 6, kNoLimit, "array[?]", 12},
                      ArrayCase{"Spaced", "array [4]", 7, kNoLimit, "array [?]", 9},
                      ArrayCase{"Quoted", "array['a']", 6, kNoLimit, "array[]", 10},
                      ArrayCase{"Nested", "array[[a],[b]] x", 6, kNoLimit, "array[?]", 14},
                      ArrayCase{"Empty", "array[]", 6, kNoLimit, "array[]", 7},
                      ArrayCase{"Unclosed", "array[1,2", 6, kNoLimit, "array[?", 9},
                      ArrayCase{"LimitBeforeClose", "array[1,2]", 6, 9, "array[?", 9}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Repeated groups.

struct GroupCase {
  const char* name;
  std::string digest;
  // Positions just behind each '(', in writing order; the last one can belong to the group that
  // has just been closed.
  std::vector<size_t> openMarks;
  // Positions just behind each earlier ')'. The group being checked has no entry yet, as
  // repeatedGroups adds it at the end, which is why most cases list one less than in openMarks.
  std::vector<size_t> closeMarks;
  std::string expected;
  std::vector<size_t> openAfter;
  std::vector<size_t> closeAfter;
};

class RepeatedGroupsTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(RepeatedGroupsTest, CutsRepeats) {
  const GroupCase& c = GetParam();
  // Four spare bytes separate the digest from readPos, so the state looks like one with input
  // still to come. The digest ends at writePos with its ')' already written.
  Harness h(c.digest + "    ", c.digest.size(), c.digest.size() + 4, My);
  h.st.openMarks = c.openMarks;
  h.st.closeMarks = c.closeMarks;
  repeatedGroups(h.st);
  EXPECT_EQ(h.digest(), c.expected);
  EXPECT_EQ(h.st.openMarks, c.openAfter);
  EXPECT_EQ(h.st.closeMarks, c.closeAfter);
}

// ThirdCut shows the search: writePos is 18 and the last closing mark is 14, so the candidate is
// bytes 14 to 17, ",(?)". The same four bytes stand at 10 to 13, so writePos returns to 14 and the
// marks of the third group go. The first two groups stay, because " (?)" differs from ",(?)".
// PairUnit finds no match at 11 but one at 8, so a repeat may span several groups. In "(a)(a)" the
// repeat is exactly half of the digest, which is still enough for a cut.
INSTANTIATE_TEST_SUITE_P(
    Lists, RepeatedGroupsTest,
    ::testing::Values(
        GroupCase{"FirstGroup", "select (?)", {8}, {}, "select (?)", {8}, {10}},
        GroupCase{"SecondKept", "select (?),(?)", {8, 12}, {10}, "select (?),(?)", {8, 12}, {10, 14}},
        GroupCase{"ThirdCut", "select (?),(?),(?)", {8, 12, 16}, {10, 14}, "select (?),(?)", {8, 12}, {10, 14}},
        GroupCase{"PairUnit", "x (a)(b)(a)(b)", {3, 6, 9, 12}, {5, 8, 11}, "x (a)(b)", {3, 6}, {5, 8}},
        GroupCase{"WithText",
                  "where (a=? and b=?) or (a=? and b=?) or (a=? and b=?)",
                  {7, 24, 41},
                  {19, 36},
                  "where (a=? and b=?) or (a=? and b=?)",
                  {7, 24},
                  {19, 36}},
        GroupCase{"Different", "x (a),(b)", {3, 7}, {5}, "x (a),(b)", {3, 7}, {5, 9}},
        // The repeat would need more than half of the digest.
        GroupCase{"MoreThanHalf", "(a)(a)", {1, 4}, {3}, "(a)", {1}, {3}},
        GroupCase{"NoRoomBefore", "a)(a)", {3}, {2}, "a)(a)", {3}, {2, 5}},
        // The close mark must lie before the paired open mark.
        GroupCase{"Nested", "((a)(a))", {1, 2, 5}, {4, 7}, "((a)(a))", {1, 2, 5}, {4, 7, 8}},
        GroupCase{"MarkAtZero", "(a)", {1}, {0}, "(a)", {1}, {0, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Subqueries: the rule that asks for the nested call, and the copy back.

TEST(SubqueryTest, RuleRewindsToTheWord) {
  // Position 11 is just behind "SELECT", which starts at byte 5. Writing the nine digest bytes
  // below over the front leaves "lectCT" there, because output and input share the buffer.
  Harness g = Harness::at("a = (SELECT b)", 11, My);
  // digest "a=(select" over the input "a = (SELECT"
  std::memcpy(g.buf.data(), "a=(select", 9);
  // writePos 9 is behind the written word and wordStart 3 is where it began, so the rule can take
  // it back out of the digest.
  g.st.writePos = 9;
  g.st.wordStart = 3;
  ASSERT_EQ(subqueryRule(g.st), Step::Call);
  EXPECT_EQ(g.st.writePos, 3u);
  EXPECT_EQ(g.st.readPos, 5u);
  // The rule has to write the word again before asking for the call: without that, the nested call
  // would start on the damaged bytes.
  EXPECT_EQ(g.buf.substr(5, 6), "select");
  EXPECT_EQ(g.st.call.start, 5u);
  EXPECT_EQ(g.st.call.resume, Resume::ParenSubquery);
  EXPECT_TRUE(g.st.call.nested);
}

// A caller state after the nested call: the digest so far is `prefix`, the
// nested call started at `start` and left its digest there.
Harness afterNested(const std::string& prefix, size_t start, const std::string& input,
                    const std::string& nestedDigest, size_t scanLimit = kNoLimit) {
  // The '#' bytes stand for input already consumed between the end of the digest and the nested
  // call. start must not be less than the prefix length, or the unsigned subtraction wraps.
  std::string buf = prefix + std::string(start - prefix.size(), '#') + input;
  // Copies over the front of the input, as a nested call works in place. nestedDigest therefore
  // must not be longer than input.
  std::memcpy(buf.data() + start, nestedDigest.data(), nestedDigest.size());
  Harness h(buf, prefix.size(), start, My, scanLimit);
  // The after functions take the source of the copy from call.start, so it must agree with the
  // position the digest was placed at.
  h.st.call = NestedCall{start, true, Resume::ParenSubquery};
  return h;
}

struct SubCase {
  const char* name;
  std::string prefix;
  size_t start;
  std::string input;  // the nested call's input, from the word "select"
  std::string nestedDigest;
  // Offset of the closing ')' within input, not the count of bytes up to and including it. The
  // rule adds one: in Fits 11 + 27 + 1 gives readPos 39, just behind the parenthesis.
  size_t consumed;
  bool closedByParen;
  // Also bounds the output: the copy is cut when writePos plus the nested length exceeds it.
  size_t scanLimit;
  std::string digest;
  size_t readPos;
  int64_t parenDepth;
};

class ParenSubqueryTest : public ::testing::TestWithParam<SubCase> {};

TEST_P(ParenSubqueryTest, CopiesBack) {
  const SubCase& c = GetParam();
  Harness h = afterNested(c.prefix, c.start, c.input, c.nestedDigest, c.scanLimit);
  // The caller counted the '(' before it saw "select", so the copy-back starts at depth 1.
  h.st.parenDepth = 1;
  h.st.openMarks = {c.prefix.size()};
  // Order of the values: digest length, consumed bytes, closed by parenthesis, stopped, over-long.
  NestedResult res{c.nestedDigest.size(), c.consumed, c.closedByParen, false, false};
  EXPECT_EQ(afterParenSubquery(h.st, res), Step::Continue);
  EXPECT_EQ(h.digest(), c.digest);
  EXPECT_EQ(h.st.readPos, c.readPos);
  // The depth falls only when the ')' is really written. A cut subquery leaves it at 1, even
  // though readPos has moved past the parenthesis in the input.
  EXPECT_EQ(h.st.parenDepth, c.parenDepth);
  EXPECT_LE(h.st.writePos, h.st.readPos);
}

// A digest that does not fit is kept up to its last space within the limit plus one byte. In
// CutAtLastSpace the window is 30 - 23 + 1 = 8 bytes, "select c", so "select " is kept. The extra
// byte matters in CutSpaceAtLimit: the space sits at index 10, the limit itself, and writePos ends
// at 11. Without a space in the window nothing is copied, as in CutNoSpace. An exact fit copies
// the whole digest but leaves out the ')'.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParenSubqueryTest,
    ::testing::Values(
        // "where a = (select b from u where c = 1) and d": input from the word.
        SubCase{"Fits", "where a=(", 11, "select b from u where c = 1) and d", "select b from u where c=?", 27,
                true, kNoLimit, "where a=(select b from u where c=?)", 39, 0},
        SubCase{"Unclosed", "x (", 3, "select b from u", "select b from u", 14, false, kNoLimit, "x (select b from u",
                18, 1},
        // "select a from t where (select c from u where d = 1) = 1" with limit 30.
        SubCase{"CutAtLastSpace", "select a from t where (", 23, "select c from u where d = 1) = 1",
                "select c from u where d=?", 27, true, 30, "select a from t where (select ", 51, 1},
        // The space right at scanLimit is kept (it is trimmed at the finish).
        SubCase{"CutSpaceAtLimit", "ab (", 4, "select c)", "select c", 8, true, 10, "ab (select ", 13, 1},
        SubCase{"CutSpaceBeforeLimit", "ab (", 4, "select c)", "select c", 8, true, 11, "ab (select ", 13, 1},
        SubCase{"CutNoSpace", "ab (", 4, "selectxyz)", "selectxyz", 9, true, 8, "ab (", 14, 1},
        // The nested digest fits exactly: no room left for the ')'.
        SubCase{"FitsNoRoomForParen", "ab (", 4, "select c) x", "select c", 8, true, 12, "ab (select c", 13, 1},
        SubCase{"FitsWithParen", "ab (", 4, "select c) x", "select c", 8, true, 13, "ab (select c)", 13, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The new readPos is 3 + 10 + 1 = 14, and scanLimit is set to the same value, so nothing behind it
// is scanned after a stop inside the subquery.
TEST(SubqueryTest, StoppedEndsTheScan) {
  Harness h = afterNested("x (", 3, "select a) y", "select a");
  NestedResult res{8, 10, false, true, false};
  EXPECT_EQ(afterParenSubquery(h.st, res), Step::Finish);
  EXPECT_TRUE(h.st.stopped);
  EXPECT_EQ(h.st.scanLimit, 14u);
  EXPECT_EQ(h.st.readPos, 14u);
}

// The caller's flag is combined with the nested one by "or", so a subquery can set it but never
// clear it.
TEST(SubqueryTest, OverLongIsTakenOver) {
  Harness h = afterNested("x (", 3, "select a)", "select a");
  NestedResult res{8, 8, true, false, true};
  afterParenSubquery(h.st, res);
  EXPECT_TRUE(h.st.overLong);
}

// The subquery takes the place of a table name only when tables are being gathered; expectTable is
// then cleared so that the next word is not read as that table. Without gathering, the flag must
// stay as it was.
TEST(SubqueryTest, TablePositionAddsSubqueryEntry) {
  for (bool collapse : {false, true}) {
    Harness h = afterNested("select a from (", 15, "select b)", "select b");
    h.st.clause.collapseTables = collapse;
    h.st.clause.expectTable = true;
    afterParenSubquery(h.st, NestedResult{8, 8, true, false, false});
    if (collapse) {
      ASSERT_EQ(h.st.tables.names.size(), 1u);
      EXPECT_TRUE(h.st.tables.names[0].isSubquery);
      EXPECT_FALSE(h.st.clause.expectTable);
    } else {
      EXPECT_TRUE(h.st.tables.names.empty());
      EXPECT_TRUE(h.st.clause.expectTable);
    }
  }
}

TEST(SubqueryTest, RepeatedSubqueryGroupIsCut) {
  // "(select ?),(select ?)" followed by a third identical subquery.
  std::string prefix = "x (select ?),(select ?),(";
  // prefix already ends with the third '(', so the nested digest lies exactly where it has to go
  // and no bytes need moving.
  Harness h = afterNested(prefix, prefix.size(), "select 1)", "select ?");
  // The marks match the prefix: '(' ends at 3, 14 and 25, ')' at 12 and 23. After the copy
  // writePos is 34, and the 11 bytes from 23 equal those from 12, so the digest returns to 23
  // bytes.
  h.st.openMarks = {3, 14, 25};
  h.st.closeMarks = {12, 23};
  h.st.parenDepth = 1;
  afterParenSubquery(h.st, NestedResult{8, 8, true, false, false});
  EXPECT_EQ(h.digest(), "x (select ?),(select ?)");
}

// A nested digest that claims more bytes than its call consumed must not be
// copied over unread input.
TEST(SubqueryTest, OversizedNestedDigestStaysBehindReadPos) {
  // The claimed 14 bytes would run up to byte 15, but with 8 consumed the unread text begins at 1
  // + 8 + 1 = 10. The copy stops there.
  Harness h = afterNested("(", 1, "select a) tail", "select a) tail");
  h.st.parenDepth = 1;
  std::string before = h.buf;
  afterParenSubquery(h.st, NestedResult{14, 8, true, false, false});
  EXPECT_EQ(h.st.readPos, 10u);
  EXPECT_LE(h.st.writePos, h.st.readPos);
  // Also covers the ')' after the copy: writePos has reached 10, so writing it would destroy the
  // first unread byte, the space before "tail".
  EXPECT_EQ(h.buf.substr(10), before.substr(10));
}

struct InSubCase {
  const char* name;
  std::string prefix;
  size_t start;
  std::string input;
  std::string nestedDigest;
  size_t consumed;
  size_t scanLimit;
  std::string digest;
  size_t readPos;
};

class InListSubqueryTest : public ::testing::TestWithParam<InSubCase> {};

TEST_P(InListSubqueryTest, CopiesBackWhenItFits) {
  const InSubCase& c = GetParam();
  Harness h = afterNested(c.prefix, c.start, c.input, c.nestedDigest, c.scanLimit);
  // Replaces the kind set by the helper so that the state matches a real IN-list request; the
  // function under test itself reads only call.start.
  h.st.call.resume = Resume::InListSubquery;
  h.st.openMarks = {c.prefix.size()};
  // The over-long flag is set on purpose in all cases, to prove that this path ignores it, unlike
  // the one for parenthesised subqueries.
  NestedResult res{c.nestedDigest.size(), c.consumed, true, false, true};
  EXPECT_EQ(afterInListSubquery(h.st, res), Step::Continue);
  EXPECT_EQ(h.digest(), c.digest);
  EXPECT_EQ(h.st.readPos, c.readPos);
  EXPECT_FALSE(h.st.overLong);  // not taken over from an IN-list subquery
  // An IN list never raised the depth, so writing its ')' must not lower it.
  EXPECT_EQ(h.st.parenDepth, 0);
}

// Nothing is kept of a digest that does not fit, in contrast to the cut at a space for
// parenthesised subqueries: in DoesNotFit 6 + 15 = 21 exceeds 20, so the digest stays "a in (".
// readPos still moves past the subquery, to 22. With limit 14 the text fits but the ')' does not;
// 15 has room for both.
INSTANTIATE_TEST_SUITE_P(
    Lists, InListSubqueryTest,
    ::testing::Values(
        InSubCase{"Fits", "a in (", 6, "select b from u where c in (1,2)) and", "select b from u where c in (?)", 32,
                  kNoLimit, "a in (select b from u where c in (?))", 39},
        InSubCase{"DoesNotFit", "a in (", 6, "select b from u) x", "select b from u", 15, 20, "a in (", 22},
        InSubCase{"FitsExactly", "a in (", 6, "select b) x", "select b", 8, 14, "a in (select b", 15},
        InSubCase{"FitsWithParen", "a in (", 6, "select b) x", "select b", 8, 15, "a in (select b)", 15}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop returns before the list is closed, so no search for a further ')' takes place. The digest
// is still copied, as its 8 bytes fill the space up to 14 exactly.
TEST(InListSubqueryRule, StoppedEndsTheScan) {
  Harness h = afterNested("a in (", 6, "select b", "select b");
  NestedResult res{8, 7, false, true, false};
  EXPECT_EQ(afterInListSubquery(h.st, res), Step::Finish);
  EXPECT_TRUE(h.st.stopped);
  EXPECT_EQ(h.st.scanLimit, 14u);
  EXPECT_EQ(h.digest(), "a in (select b");
}

// ---------------------------------------------------------------------------
// Work of the repeated-group check on long runs of groups.

TEST(RepeatedGroupsWork, ManyIdenticalGroupsKeepShortMarkLists) {
  std::string digest = "select ";
  // Without cuts the groups would need 400006 bytes, more than the buffer holds. The loop relies
  // on each repeat being removed before the next is written.
  Harness h(std::string(400000, ' '), 0, 400000, My);
  std::memcpy(h.buf.data(), digest.data(), digest.size());
  h.st.writePos = digest.size();
  for (int i = 0; i < 100000; ++i) {
    if (i > 0) h.buf[h.st.writePos++] = ',';
    h.buf[h.st.writePos++] = '(';
    // Done by hand because openParenRule is not called here; the mark must be behind the '(' and
    // before the '?'.
    h.st.openMarks.push_back(h.st.writePos);
    h.buf[h.st.writePos++] = '?';
    h.buf[h.st.writePos++] = ')';
    repeatedGroups(h.st);
    // From the third group on, each is cut at once and writePos returns to 14, leaving two marks.
    // Growing lists would make the search slower with every group, and this assertion ends the
    // test at the first sign of it.
    ASSERT_LE(h.st.closeMarks.size(), 2u);
  }
  EXPECT_EQ(h.digest(), "select (?),(?)");
}

}  // namespace
}  // namespace ov::digest

// ---------------------------------------------------------------------------
// Whole digests through Digest (the dialect bit as the wrappers add it).

namespace ov::digest {
namespace {

// The engine defaults with another length limit (0: the default).
EngineSettings withMaxLength(int64_t length) {
  // Zero or a negative length leaves the field at its built-in value, so cases that do not test
  // limits can pass 0.
  EngineSettings settings;
  if (length > 0) settings.MaxDigestLength = length;
  return settings;
}

struct DigestCase {
  const char* name;
  uint32_t flags;
  int64_t maxLength;  // 0: the default
  std::string query;
  std::string digest;
  // Tells whether the digest was cut short. It can be true although the last group is complete, as
  // in SubqueryFitsWithParen, where " = 1" no longer fits.
  bool truncated;
};

class ListDigestTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(ListDigestTest, Digests) {
  const DigestCase& c = GetParam();
  const EngineSettings settings = withMaxLength(c.maxLength);
  // Digest takes a writable span, while the parameter is const and shared, so each run works on
  // its own copy.
  std::string q = c.query;
  DigestResult r = Digest(std::span<char>(q.data(), q.size()), c.flags, {}, settings);
  EXPECT_EQ(std::string(r.digest), c.digest);
  EXPECT_EQ(r.truncated, c.truncated);
}

constexpr uint32_t Tables = FlagCollapseSelectTables;

// The limit cases come in neighbouring lengths to pin each edge. "select a from t where b in ("
// has 28 bytes and its subquery 15: at 40 the subquery is dropped, at 43 it fits without ')', at
// 44 all fits. For the parenthesised form the prefix has 23 bytes, so 37 is one short and the text
// is cut back to "select b from", its trailing space trimmed.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListDigestTest,
    ::testing::Values(
        // IN lists.
        DigestCase{"In", My, 0, "SELECT * FROM t WHERE id IN (1,2,3)", "select * from t where id in (?)", false},
        DigestCase{"InSpaced", My, 0, "select * from t where id in ( 1 , 2 , 3 )", "select * from t where id in (?)",
                   false},
        DigestCase{"InNames", My, 0, "select * from t where id in (a, b, user_123, NULL, 1)",
                   "select * from t where id in (a,b,user?,)", false},
        DigestCase{"InEmpty", My, 0, "select * from t where id IN ()", "select * from t where id in ()", false},
        DigestCase{"InFunction", My, 0, "select * from t where id in (lower(x))",
                   "select * from t where id in (lower(x))", false},
        DigestCase{"InPgParams", Pg, 0, "where id in ($1, $2)", "where id in (?)", false},
        DigestCase{"InPgParamGroup", Pg, 0, "where id in (($1))", "where id in (?)", false},
        DigestCase{"InPgDoubled", Pg, 0, "select * from t where id in ('it''s', $3)", "select * from t where id in (?)",
                   false},
        DigestCase{"InPgParamThenFunction", Pg, 0, "select * from t where id in ($1, lower(x))",
                   "select * from t where id in (lower(x))", false},
        DigestCase{"InMsBracket", Ms, 0, "select * from t where id in ([Col1], 2)",
                   "select * from t where id in ([col?])", false},
        DigestCase{"InAnsiQuotedName", My | FlagAnsiQuotes, 0, "select * from t where id in (\"Col\", 1)",
                   "select * from t where id in (\"col\")", false},
        DigestCase{"InRepeated", My, 0, "select * from t where a in (1) or a in (1) or a in (1)",
                   "select * from t where a in (?) or a in (?)", false},
        DigestCase{"InSubquery", My, 0, "select a from t where a in (select b from u where c in (1,2)) and d = 1",
                   "select a from t where a in (select b from u where c in (?)) and d=?", false},
        // Value lists.
        DigestCase{"Values", My, 0, "INSERT INTO t (a,b) VALUES (1,'x'),(2,'y') ON DUPLICATE KEY UPDATE a=VALUES(a)",
                   "insert into t (a,b) values (?) on duplicate key update a=values(?)", false},
        DigestCase{"ValuesRows", My, 0, "insert into t values (1,2),(3,4), (5,6)", "insert into t values (?)", false},
        DigestCase{"ValueFunctions", My, 0, "select field(a, 1, 2, 3), value (1), values(5) from t",
                   "select field(?), value (?), values(?) from t", false},
        DigestCase{"ValuesMs", Ms, 0, "insert into t values (1,2),(3,4)", "insert into t values (?)", false},
        // Array subscripts.
        DigestCase{"Arrays", Pg, 0, "select array[1,2,3], ARRAY [4], array['a']",
                   "select array[?], array [?], array[]", false},
        DigestCase{"ArrayInCall", Pg, 0, "select a from t where x = any(array[1,2]) and y[1] = 2",
                   "select a from t where x=any(array[?]) and y[?]=?", false},
        DigestCase{"ArrayNotPg", My, 0, "select array[1,2]", "select array[?,?]", false},
        // Groups.
        DigestCase{"GroupSpaces", My, 0, "select ( a ) , ( b )", "select (a) , (b)", false},
        DigestCase{"GroupsRepeated", My, 0, "select (1),(1),(1),(1)", "select (?),(?)", false},
        DigestCase{"GroupsRepeatedMs", Ms, 0, "select (1),(1),(1)", "select (?),(?)", false},
        DigestCase{"GroupsWithText", My, 0, "select x from t where (a=1 and b=2) or (a=3 and b=4) or (a=5 and b=6)",
                   "select x from t where (a=? and b=?) or (a=? and b=?)", false},
        DigestCase{"GroupsAnd", My, 0, "SELECT 1 FROM t WHERE (a) AND (a) AND (a)",
                   "select ? from t where (a) and (a)", false},
        // Subqueries.
        DigestCase{"Subquery", My, 0, "select a from t where a = (select b from u where c = 1) and d = 2",
                   "select a from t where a=(select b from u where c=?) and d=?", false},
        DigestCase{"SubqueryFunction", My, 0, "select a from t where (select max(b) from u) > 1",
                   "select a from t where (select max(b) from u)>?", false},
        DigestCase{"SubqueryExists", My, 0, "select a from t where exists (select 1 from u)",
                   "select a from t where exists (select ? from u)", false},
        DigestCase{"SubqueriesRepeated", My, 0, "select (select 1),(select 1),(select 1)",
                   "select (select ?),(select ?)", false},
        DigestCase{"SubqueryTable", My | Tables, 0, "select a from (select b from u) x join v on v.a = x.a where c = 1",
                   "select a from <tables: v, ...> where c=?", false},
        // Limits: lists that cross scanLimit.
        DigestCase{"InLimitAtParen", My, 29, "select * from t where id in (1,2,3)", "select * from t where id in (",
                   true},
        DigestCase{"InLimitFirstItem", My, 30, "select * from t where id in (1,2,3)", "select * from t where id in (?",
                   true},
        DigestCase{"InLimitBeforeClose", My, 34, "select * from t where id in (1,2,3)",
                   "select * from t where id in (?", true},
        DigestCase{"InLimitExact", My, 35, "select * from t where id in (1,2,3)", "select * from t where id in (?)",
                   false},
        DigestCase{"InLimitBeforeList", My, 30, "select a, b from t where x in (1, 2, 3, 4, 5, 6)",
                   "select a, b from t where x in", true},
        DigestCase{"InLimitPartialWord", My, 30, "select a from t where b in (select c from u where d = 1)",
                   "select a from t where b in (se", true},
        DigestCase{"InSubqueryDoesNotFit", My, 40, "select a from t where b in (select c from u)",
                   "select a from t where b in (", true},
        DigestCase{"InSubqueryFitsNoParen", My, 43, "select a from t where b in (select c from u)",
                   "select a from t where b in (select c from u", true},
        DigestCase{"InSubqueryFitsExactly", My, 44, "select a from t where b in (select c from u)",
                   "select a from t where b in (select c from u)", false},
        DigestCase{"ValuesLimitNoParen", My, 23, "insert into t values (1)", "insert into t values (?", true},
        DigestCase{"ValuesLimitExact", My, 24, "insert into t values (1)", "insert into t values (?)", false},
        // Limits: parenthesised subqueries cut at their last space that fits.
        DigestCase{"SubqueryCut", My, 30, "select a from t where (select c from u where d = 1) = 1",
                   "select a from t where (select", true},
        DigestCase{"SubqueryCutOneShort", My, 37, "select a from t where (select b from u) = 1",
                   "select a from t where (select b from", true},
        DigestCase{"SubqueryFitsNoParen", My, 38, "select a from t where (select b from u) = 1",
                   "select a from t where (select b from u", true},
        DigestCase{"SubqueryFitsWithParen", My, 39, "select a from t where (select b from u) = 1",
                   "select a from t where (select b from u)", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each tag is met by a different part of the scan: a by the outer core, b by the IN-list rule
// before it finds "select", c and d inside the two nested calls. They all have to land in one
// list, in text order.
TEST(ListDigestTags, CollectedInTextOrderAroundSubqueries) {
  std::string q = "select /* a=1 */ x from t where id in (/* b=2 */ select 1 /* c=3 */) and y = (select /* d=4 */ 2)";
  DigestResult r = Digest(std::span<char>(q.data(), q.size()), My);
  EXPECT_EQ(std::string(r.digest), "select x from t where id in (select ?) and y=(select ?)");
  EXPECT_EQ(r.tags, (Tags{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}));
}

// Long runs of groups and deeply nested lists at a large length limit: no
// crash, and the digest stays within the query.
TEST(ListDigestDeep, LongAndDeepInputs) {
  // A high limit lets the scan go deep into the runs; a small one would end it before the depth or
  // the number of groups could matter.
  const EngineSettings settings = withMaxLength(65000);
  auto repeat = [](std::string_view part, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += part;
    return s;
  };
  // An empty second string means that only termination and the length bound are checked, as for
  // the deeply nested inputs.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select " + repeat("(1),", 100000) + "(1)", "select (?),(?)"},
      {"select * from t where a in " + repeat("(1) or a in ", 20000) + "(1)",
       "select * from t where a in (?) or a in (?)"},
      {"select " + repeat("(", 40000) + "x" + repeat(")", 40000), ""},
      {"select * from t where a in " + repeat("(select b from u where a in ", 20000) + "(1)" + repeat(")", 20000), ""},
      {"insert into t values " + repeat("(1,'a'),", 100000) + "(2,'b')", "insert into t values (?)"},
  };
  for (const auto& [query, expected] : cases) {
    SCOPED_TRACE(query.substr(0, 40));
    std::string q = query;
    DigestResult r = Digest(std::span<char>(q.data(), q.size()), My, {}, settings);
    EXPECT_LE(r.digest.size(), 65000u + 1);
    if (!expected.empty()) {
      // Compares the beginning only, so bytes behind the expected groups are not checked.
      EXPECT_TRUE(std::string(r.digest).starts_with(expected)) << std::string(r.digest.substr(0, 80));
    }
  }
}

}  // namespace
}  // namespace ov::digest

namespace ov::digest {
namespace {

// The repeated-group rule exactly as stated, on plain lists: the reference
// for the indexed search.
void referenceRepeatedGroups(std::string& d, size_t& w, std::vector<size_t>& opens, std::vector<size_t>& closes) {
  // Signed counts are needed because j runs down to -1 and m - n is often negative; unsigned
  // values would wrap.
  ptrdiff_t n = static_cast<ptrdiff_t>(opens.size());
  ptrdiff_t m = static_cast<ptrdiff_t>(closes.size());
  // Pairs closing and opening marks from the end, so the newest closing mark meets the group just
  // closed. The second bound keeps k from falling below 0 when there are fewer opening marks.
  for (ptrdiff_t j = m - 1; j >= 0 && j >= m - n; --j) {
    ptrdiff_t k = j + n - m;
    size_t x = closes[static_cast<size_t>(j)];
    // x is where the possible repeat starts. It must lie before its paired opening mark, the tail
    // must be longer than one byte, and as many bytes must stand before x as behind it. With w =
    // 14 and x = 8, bytes 8 to 13 are compared with 2 to 7.
    if (0 < x && x < opens[static_cast<size_t>(k)] && x + 1 < w && 2 * x >= w &&
        d.compare(x, w - x, d, 2 * x - w, w - x) == 0) {
      // Cuts the tail and drops the marks from this pair on. Since n becomes k and m becomes j,
      // the difference n - m is unchanged, so the pairing and the loop bound stay right and an
      // even earlier repeat can still be cut.
      w = x;
      n = k;
      m = j;
      opens.resize(static_cast<size_t>(n));
      closes.resize(static_cast<size_t>(m));
    }
  }
  // Records the end after all cuts. If a cut was made at x, this puts back the mark that the
  // resize has just removed.
  closes.push_back(w);
}

// Random digests made of a few letters and parentheses, with occasional
// moves of writePos back (as other rules do), checked against the reference
// after every parenthesis.
TEST(RepeatedGroupsWork, IndexedSearchMatchesTheRule) {
  // A fixed seed makes every run produce the same digests, so a failing round can be repeated. The
  // generator drops its low 33 bits, because the low bits of such a linear generator follow short
  // cycles.
  uint64_t seed = 12345;
  auto next = [&seed](uint64_t bound) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % bound;
  };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const size_t size = 600;
    // readPos lies behind the whole working area, so the rules find no input to read and the test
    // supplies each byte of the digest itself.
    Harness h(std::string(size + 8, ' '), 0, size + 8, My);
    h.st.scanLimit = size;
    std::string ref(size + 8, ' ');
    size_t refW = 0;
    std::vector<size_t> refOpens, refCloses;
    const bool moves = round % 2 == 1;
    // None of these letters can end a list keyword and there is no space, so every '(' is a plain
    // group and closeParenRule comes down to its mark handling. The small alphabets make
    // accidental repeats frequent.
    const char* alphabet = round % 3 == 0 ? "a(()" : "ab((),";
    const size_t letters = std::strlen(alphabet);
    while (h.st.writePos + 2 < size) {
      // Moving back can leave marks that point behind writePos, or at text that is then
      // overwritten. The search has to cope with both. The test for more than 3 bytes keeps the
      // step of at most 3 from wrapping.
      if (moves && next(40) == 0 && h.st.writePos > 3) {
        size_t back = 1 + next(3);
        h.st.writePos -= back;
        refW -= back;
        continue;
      }
      char c = alphabet[next(letters)];
      h.buf[h.st.writePos++] = c;
      ref[refW++] = c;
      if (c == '(') {
        openParenRule(h.st);
        // Matches the order in the rule: the '(' is already written, so the mark is the position
        // behind it.
        refOpens.push_back(refW);
      } else if (c == ')') {
        closeParenRule(h.st);
        referenceRepeatedGroups(ref, refW, refOpens, refCloses);
      }
      // Checked after every byte, not just at parentheses, so the first difference stops the round
      // close to its cause. The marks are compared as well, since a wrong mark may change the text
      // only many groups later.
      ASSERT_EQ(h.st.writePos, refW);
      ASSERT_EQ(h.buf.substr(0, refW), ref.substr(0, refW));
      ASSERT_EQ(h.st.openMarks, refOpens);
      ASSERT_EQ(h.st.closeMarks, refCloses);
    }
  }
}

}  // namespace
}  // namespace ov::digest
