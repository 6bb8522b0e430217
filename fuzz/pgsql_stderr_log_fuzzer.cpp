// The PostgreSQL stderr log reader on arbitrary bytes, its log_line_prefix
// taken from the input too.

#include "fuzz/log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::checkLogReader("pgsql-stderr", data, size, true);
  return 0;
}
