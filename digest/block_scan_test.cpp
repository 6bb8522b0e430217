#include "digest/block_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "digest/digest.h"
#include "digest/flags.h"
#include "digest/scan_level.h"
#include "digest/settings.h"
#include "digest/workspace.h"

namespace ov::digest {
namespace {

// The levels this processor runs, narrowest first.
std::vector<ScanLevel> usableLevels() {
  std::vector<ScanLevel> levels = {ScanLevel::Scalar};
  if (usableScanLevel(ScanLevel::Sse2) == ScanLevel::Sse2) levels.push_back(ScanLevel::Sse2);
  if (usableScanLevel(ScanLevel::Avx2) == ScanLevel::Avx2) levels.push_back(ScanLevel::Avx2);
  return levels;
}

// A buffer of exactly the text's size, so that a read past its end shows
// under AddressSanitizer.
struct ExactBuffer {
  explicit ExactBuffer(const std::string& text) : size(text.size()), bytes(new char[text.size()]) {
    if (size > 0) std::memcpy(bytes.get(), text.data(), size);
  }
  size_t size;
  std::unique_ptr<char[]> bytes;
};

// --- The runs of one level against the byte-at-a-time reference ----------------

// Bytes of every class the runs look at, and some on their edges ('@' and
// '[' around the capitals, '`' and '{' around the small letters, '/' and
// ':' around the digits, 0x7F and a high byte).
constexpr char kAlphabet[] = {'a', 'Z', 'q', 'M', '$', '_', '0', '9', ' ', '\t', '\n', '\0', '\'', '\\', '*', '/',
                              '@', '[', '`', '{', ':', '\x7f', '\xa0', '\xc1', '"', 'x'};

// Texts from the alphabet, runs of one byte repeated among them, of every
// length up to a few steps: deterministic, so a failure names its text.
std::vector<std::string> sampleTexts() {
  std::vector<std::string> texts;
  uint64_t state = 0x2545F4914F6CDD1DULL;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (size_t length = 1; length <= 80; ++length) {
    for (int sample = 0; sample < 6; ++sample) {
      std::string text;
      while (text.size() < length) {
        const char c = kAlphabet[next() % sizeof kAlphabet];
        const size_t run = 1 + next() % (sample < 3 ? 3 : 40);
        text.append(run, c);
      }
      text.resize(length);
      texts.push_back(text);
    }
  }
  return texts;
}

std::string printable(const std::string& s) {
  std::string out;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7f) {
      out.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    }
  }
  return out;
}

// Every run of Scan, from every position of every sample text, gives what
// the reference gives; a text shorter than Scan's step is not Scan's to
// read (the digest picks a narrower level for it).
template <class Scan>
void expectRunsMatchReference(size_t minimumLength) {
  for (const std::string& text : sampleTexts()) {
    if (text.size() < minimumLength) continue;
    const ExactBuffer in(text);
    const char* const buf = in.bytes.get();
    const size_t n = in.size;
    for (size_t from = 0; from < n; ++from) {
      SCOPED_TRACE("text «" + printable(text) + "» from " + std::to_string(from));
      EXPECT_EQ(Scan::whitespaceEnd(buf, from, n), ScalarScan::whitespaceEnd(buf, from, n));
      for (size_t end : {n, from + (n - from) / 2}) {
        EXPECT_EQ(Scan::find(buf, from, end, n, '\n'), ScalarScan::find(buf, from, end, n, '\n'));
        EXPECT_EQ(Scan::findEither(buf, from, end, n, '\'', '\\'), ScalarScan::findEither(buf, from, end, n, '\'', '\\'));
      }
      EXPECT_EQ(Scan::findPair(buf, from, n, '*', '/'), ScalarScan::findPair(buf, from, n, '*', '/'));

      // The letter run copied lower-cased to every place at or before it:
      // the bytes of the run land there, and nothing else changes.
      for (size_t to : {from, from / 2, size_t{0}}) {
        ExactBuffer got(text), want(text);
        const size_t runGot = Scan::copyLetterRun(got.bytes.get(), from, to, n, n);
        const size_t runWant = ScalarScan::copyLetterRun(want.bytes.get(), from, to, n, n);
        EXPECT_EQ(runGot, runWant) << "to " << to;
        EXPECT_EQ(std::memcmp(got.bytes.get(), want.bytes.get(), n), 0) << "to " << to;
      }

      // The run of a plain quoted name's bytes, when the level measures it
      // within one step; "no answer" only where the run fills the step.
      size_t nameEnd = from;
      while (nameEnd < n && (isLetter(buf[nameEnd]) || buf[nameEnd] == '_')) ++nameEnd;
      const size_t nameRun = Scan::plainNameRun(buf, from, n);
      if (nameRun == Scan::kWidth) {
        EXPECT_GE(nameEnd - from, Scan::kWidth - (from - Scan::stepStart(from, n)));
      } else {
        EXPECT_EQ(nameRun, nameEnd - from);
      }

      // A plain word, when the level takes it whole, is its bytes with the
      // letters lower-cased; the rest of the buffer does not change.
      ExactBuffer word(text);
      const size_t length = Scan::copyPlainWord(word.bytes.get(), from, from / 2, n, n);
      if (length > 0) {
        std::string want = text;
        for (size_t i = 0; i < length; ++i) want[from / 2 + i] = toLowerByte(text[from + i]);
        EXPECT_EQ(std::string(word.bytes.get(), n), want);
        for (size_t i = 0; i < length; ++i) {
          EXPECT_TRUE((isWordByte(text[from + i]) && !isDigit(text[from + i])) || text[from + i] == '$');
        }
        EXPECT_FALSE(from + length < n && (isWordByte(text[from + length]) || text[from + length] == '$'));
      }
    }
  }
}

#if defined(OV_DIGEST_VECTOR_SCAN)
TEST(BlockScan, Sse2RunsMatchTheReference) { expectRunsMatchReference<Sse2Scan>(Sse2Scan::kWidth); }

TEST(BlockScan, Avx2RunsMatchTheReference) {
  if (usableScanLevel(ScanLevel::Avx2) != ScanLevel::Avx2) GTEST_SKIP() << "no AVX2 on this processor";
  // The first step is 16 bytes; what goes on past it is taken 32 at a time.
  expectRunsMatchReference<Avx2Scan>(32);
}

TEST(BlockScan, CommentCloseMatchesTheReferenceAtEveryLevel) {
  for (const std::string& text : sampleTexts()) {
    const ExactBuffer in(text);
    for (ScanLevel level : usableLevels()) {
      const ScanLevel fitting = scanLevelForLength(level, text.size());
      for (size_t from = 0; from <= text.size(); ++from) {
        EXPECT_EQ(commentCloseIndex(fitting, in.bytes.get(), from, in.size),
                  ScalarScan::findPair(in.bytes.get(), from, in.size, '*', '/'))
            << scanLevelName(fitting) << " «" << printable(text) << "» from " << from;
      }
    }
  }
}
#endif

TEST(ScanLevel, NarrowsForShortBuffersAndWhatTheProcessorRuns) {
  EXPECT_EQ(scanLevelForLength(ScanLevel::Avx2, 31), ScanLevel::Sse2);
  EXPECT_EQ(scanLevelForLength(ScanLevel::Avx2, 32), ScanLevel::Avx2);
  EXPECT_EQ(scanLevelForLength(ScanLevel::Avx2, 15), ScanLevel::Scalar);
  EXPECT_EQ(scanLevelForLength(ScanLevel::Sse2, 16), ScanLevel::Sse2);
  EXPECT_EQ(scanLevelForLength(ScanLevel::Scalar, 100), ScanLevel::Scalar);
  EXPECT_EQ(usableScanLevel(ScanLevel::Scalar), ScanLevel::Scalar);
  EXPECT_EQ(usableScanLevel(ScanLevel::Avx2), bestScanLevel());
  Workspace ws;
  EXPECT_EQ(ws.scanLevel(), bestScanLevel());
  ws.useScanLevel(ScanLevel::Scalar);
  EXPECT_EQ(ws.scanLevel(), ScanLevel::Scalar);
}

// --- Whole digests across step edges, at every level -----------------------

struct RunRow {
  const char* name;
  // The query with the run placed after `offset` bytes of lead, and its
  // digest.
  std::string (*query)(size_t offset, size_t size, bool atEnd);
  std::string (*want)(size_t size, bool atEnd);
};

std::string spaces(size_t n) { return std::string(n, ' '); }
std::string tail(bool atEnd) { return atEnd ? "" : " b"; }

// Letters of both cases, cut to size.
std::string mixedWord(size_t size) {
  std::string w;
  for (size_t i = 0; i < size; ++i) w.push_back("SeLeCtWoRdZ$"[i % 12]);
  return w;
}

const RunRow kRunRows[] = {
    {"word",
     [](size_t offset, size_t size, bool atEnd) { return "a" + spaces(offset + 1) + mixedWord(size) + tail(atEnd); },
     [](size_t size, bool atEnd) {
       std::string w = mixedWord(size);
       for (char& c : w) c = toLowerByte(c);
       return "a " + w + tail(atEnd);
     }},
    {"word with underscores and dollars",
     [](size_t offset, size_t size, bool atEnd) {
       std::string w = "Name";
       while (w.size() < size + 4) w += "_Part$";
       return "a" + spaces(offset + 1) + w + tail(atEnd);
     },
     [](size_t size, bool atEnd) {
       std::string w = "name";
       while (w.size() < size + 4) w += "_part$";
       return "a " + w + tail(atEnd);
     }},
    {"whitespace run",
     [](size_t offset, size_t size, bool atEnd) {
       std::string run;
       // High bytes turn into spaces before the scan.
       for (size_t i = 0; i < offset + size; ++i) run.push_back(" \t\n\r\v\f\xa0\xff"[i % 8]);
       run[0] = '\0';
       return "a" + run + (atEnd ? "" : "b");
     },
     [](size_t, bool atEnd) { return std::string(atEnd ? "a" : "a b"); }},
    {"literal with an escaped quote",
     [](size_t offset, size_t size, bool atEnd) {
       return "a=" + spaces(offset) + "'" + std::string(size, 'x') + "\\'" + std::string(7, 'y') + "'" + tail(atEnd);
     },
     [](size_t, bool atEnd) { return "a=?" + tail(atEnd); }},
    {"literal with an escaped backslash before its quote",
     [](size_t offset, size_t size, bool atEnd) {
       return "a=" + spaces(offset) + "'" + std::string(size, 'x') + "\\\\'" + tail(atEnd);
     },
     [](size_t, bool atEnd) { return "a=?" + tail(atEnd); }},
    {"block comment",
     [](size_t offset, size_t size, bool atEnd) {
       std::string body;
       for (size_t i = 0; i < size; ++i) body.push_back("c*/"[i % 3 == 2 ? 0 : i % 2]);
       return "a" + spaces(offset) + "/*" + body + "*/" + tail(atEnd);
     },
     [](size_t, bool atEnd) { return "a" + tail(atEnd); }},
    {"line comment",
     [](size_t offset, size_t size, bool atEnd) {
       // A comment glued to the word before it would glue the word after
       // it on too: the lead is at least one space.
       return "a" + spaces(offset + 1) + "-- " + std::string(size, 'c') + "\n\n  " + (atEnd ? "" : "b");
     },
     [](size_t, bool atEnd) { return "a" + tail(atEnd); }},
};

// The digest of query at every level, with the scalar level's first.
std::vector<std::string> digestsAtEveryLevel(const std::string& query, uint32_t flags,
                                             const EngineSettings& settings) {
  std::vector<std::string> digests;
  for (ScanLevel level : usableLevels()) {
    Workspace ws;
    ws.useScanLevel(level);
    ExactBuffer buffer(query);
    DigestResult result;
    Digest(std::span<char>(buffer.bytes.get(), buffer.size), flags, {}, ws, settings, result);
    digests.emplace_back(result.digest);
  }
  return digests;
}

// Quoted names that the vector levels copy in one step, and the ones next
// to them that they must leave to the scanners: every level gives the
// scalar level's digest, at every place of the name against the steps.
TEST(BlockScan, QuotedNamesGiveOneDigestAtEveryLevel) {
  struct Row {
    uint32_t flags;
    const char* names;  // placed after the lead
    const char* want;   // the digest with no lead
  };
  const Row rows[] = {
      {FlagDialectMySQL, "`Order_Items`", "select `order_items`"},
      {FlagDialectMySQL, "`Order_Items` = 1", "select `order_items`=?"},
      {FlagDialectMySQL, "`a`  `b`", "select `a`  `b`"},
      {FlagDialectMySQL, "`a` `b` x", "select `a` `b` x"},
      {FlagDialectMySQL, "`a`\n\t", "select `a`"},
      {FlagDialectMySQL, "`Tmp_Orders`", "select `tmp_?`"},
      {FlagDialectMySQL, "`T`", "select `t`"},
      {FlagDialectMySQL, "`Items2` , `x$y`", "select `items?` , `x$y`"},
      {FlagDialectMySQL, "``", "select ``"},
      {FlagDialectMySQL, "`unclosed", "select `unclosed"},
      {FlagDialectMySQL, "`A_Very_Long_Quoted_Name_Of_Letters`", "select `a_very_long_quoted_name_of_letters`"},
      {FlagDialectMSSQL, "[Col A], [dbo].[Tbl]", "select [col a], [dbo].[tbl]"},
      {FlagDialectMSSQL, "[Tbl] ]", "select [tbl] ]"},
      {FlagDialectPgSQL | FlagAnsiQuotes, "\"Name\" \"X\"", "select \"name\" \"x\""},
  };
  EngineSettings settings;
  settings.CollapsePrefixes = {"temp_", "tmp_"};
  for (const Row& row : rows) {
    const std::string names = row.names;
    for (size_t offset = 0; offset < 34; ++offset) {
      const std::string query = "SELECT " + spaces(offset) + names;
      const std::vector<std::string> digests = digestsAtEveryLevel(query, row.flags, settings);
      for (size_t i = 0; i < digests.size(); ++i) {
        EXPECT_EQ(digests[i], digests[0]) << "level " << scanLevelName(usableLevels()[i]) << ", query «"
                                          << printable(query) << "»";
      }
    }
    EXPECT_EQ(digestsAtEveryLevel(std::string("SELECT ") + names, row.flags, settings)[0], row.want);
  }
}

TEST(BlockScan, RunsAcrossStepsAndTheEndGiveOneDigestAtEveryLevel) {
  EngineSettings settings;
  for (const RunRow& row : kRunRows) {
    for (size_t offset = 0; offset < 34; ++offset) {
      for (size_t size : {1, 14, 15, 16, 17, 30, 31, 32, 33, 47, 64, 70}) {
        for (bool atEnd : {true, false}) {
          const std::string query = row.query(offset, size, atEnd);
          const std::string want = row.want(size, atEnd);
          for (ScanLevel level : usableLevels()) {
            Workspace ws;
            ws.useScanLevel(level);
            ExactBuffer buffer(query);
            DigestResult result;
            Digest(std::span<char>(buffer.bytes.get(), buffer.size), FlagDialectMySQL, {}, ws, settings, result);
            EXPECT_EQ(result.digest, want) << row.name << " at level " << scanLevelName(level) << ", query «"
                                           << printable(query) << "»";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace ov::digest
