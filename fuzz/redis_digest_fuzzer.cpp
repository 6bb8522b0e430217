// The Redis command digest on arbitrary bytes.

#include <string>

#include "digest/redis/redis.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string command, digest;
  ov::redis::Digest(text, command, digest);

  // Known commands only: the name is lower case and starts the digest.
  OV_FUZZ_CHECK(command.empty() == digest.empty());
  for (char c : command) OV_FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
  OV_FUZZ_CHECK(digest.compare(0, command.size(), command) == 0);
  OV_FUZZ_CHECK(!digest.ends_with(" ? ?"));

  // Reused output strings give the same result.
  std::string command2 = "stale", digest2 = "stale text";
  ov::redis::Digest(text, command2, digest2);
  OV_FUZZ_CHECK(command2 == command && digest2 == digest);
  return 0;
}
