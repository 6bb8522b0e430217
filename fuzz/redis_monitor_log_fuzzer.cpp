// The Redis MONITOR reader on arbitrary bytes.

#include "fuzz/log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::checkLogReader("redis-monitor", data, size);
  return 0;
}
