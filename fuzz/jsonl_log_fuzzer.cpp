// The JSON lines reader (query, time and duration keys named q, t and d) on arbitrary bytes.

#include "fuzz/log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::checkLogReader("jsonl", data, size);
  return 0;
}
