// The CSV reader (query, time and duration columns named q, t and d) on arbitrary bytes.

#include "fuzz/log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::checkLogReader("csv", data, size);
  return 0;
}
