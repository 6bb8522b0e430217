// The record reader and the field split on arbitrary bytes: records must
// cover the input exactly, in order, each ended by its separator.

#include <unistd.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "tools/ov-query-id/record_reader.h"
#include "tools/ov-query-id/split_record.h"
#include "tests/support/test_fds.h"

namespace {

// Counts the field separators itself and holds the split's result against that count. The record
// still includes its record separator, if it had one, so that byte counts too when both separators
// are equal.
void checkSplit(std::span<char> record, uint64_t extraFields, unsigned char fieldSep) {
  const ov::tool::SplitResult r = ov::tool::splitRecord(record, extraFields, fieldSep);
  uint64_t seps = 0;
  for (char c : record) seps += static_cast<unsigned char>(c) == fieldSep;
  if (r.error) {
    // Too few separators is the one accepted error, and it must report how many there were: "a,b"
    // with two extra fields gives found 1.
    OV_FUZZ_CHECK(seps < extraFields && r.error->found == static_cast<int64_t>(seps));
    return;
  }
  OV_FUZZ_CHECK(r.parts.passThrough.data() == record.data());
  // Both parts must be views into the record itself, adjoining without gap or overlap.
  OV_FUZZ_CHECK(r.parts.query.data() == record.data() + r.parts.passThrough.size());
  OV_FUZZ_CHECK(r.parts.passThrough.size() + r.parts.query.size() == record.size());
  uint64_t inPass = 0;
  for (char c : r.parts.passThrough) inPass += static_cast<unsigned char>(c) == fieldSep;
  // The pass-through part keeps its closing separator: "a,b,c" with one extra field splits into
  // "a," and "b,c".
  OV_FUZZ_CHECK(inPass == extraFields);
  OV_FUZZ_CHECK(extraFields == 0 ||
                static_cast<unsigned char>(r.parts.passThrough.back()) == fieldSep);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::InputReader in(data, size);
  const unsigned char recordSep = in.byte();
  const unsigned char fieldSep = in.byte();
  const uint64_t extraFields = in.byte() % 5;
  // Blocks of 1 to 64 bytes make records straddle block edges often.
  const size_t blockSize = 1 + in.byte() % 64;
  const std::string_view input = in.rest();

  const int fd = ov::tool::testing_fds::memFile(input);
  if (fd < 0) return 0;
  ov::tool::RecordReader reader(fd, recordSep, blockSize);
  std::string joined;
  std::span<char> record;
  // Complete records are drained before each fill, and the loop ends only when fill reports the
  // end of input.
  for (int err = 0;;) {
    while (reader.takeRecord(record)) {
      OV_FUZZ_CHECK(!record.empty() && static_cast<unsigned char>(record.back()) == recordSep);
      for (size_t i = 0; i + 1 < record.size(); ++i)
        OV_FUZZ_CHECK(static_cast<unsigned char>(record[i]) != recordSep);
      joined.append(record.data(), record.size());
      checkSplit(record, extraFields, fieldSep);
    }
    const auto fill = reader.fill(err);
    OV_FUZZ_CHECK(fill != ov::tool::RecordReader::Fill::Failed);
    if (fill == ov::tool::RecordReader::Fill::End) break;
  }
  // What remains has no separator after it and may be empty.
  record = reader.takeRest();
  for (char c : record) OV_FUZZ_CHECK(static_cast<unsigned char>(c) != recordSep);
  joined.append(record.data(), record.size());
  checkSplit(record, extraFields, fieldSep);
  close(fd);
  OV_FUZZ_CHECK(joined == input);
  return 0;
}
