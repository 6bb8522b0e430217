// The Redis command digest on arbitrary bytes, with both command tables.

#include <string>

#include "digest/redis/redis.h"
#include "fuzz/fuzz_input.h"

namespace {

// What holds for the digest of any input under any table.
void checkDigest(std::string_view text, const ov::redis::redisCmdMapType& table, std::string& command,
                 std::string& digest) {
  ov::redis::Digest(text, command, digest, table);

  // Known commands only: the name is lower case and starts the digest.
  OV_FUZZ_CHECK(command.empty() == digest.empty());
  for (char c : command) OV_FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
  OV_FUZZ_CHECK(digest.compare(0, command.size(), command) == 0);
  OV_FUZZ_CHECK(!digest.ends_with(" ? ?"));

  // Reused output strings give the same result.
  std::string command2 = "stale", digest2 = "stale text";
  ov::redis::Digest(text, command2, digest2, table);
  OV_FUZZ_CHECK(command2 == command && digest2 == digest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string command, digest;
  checkDigest(text, ov::redis::commandTable(), command, digest);

  // The classic entry point is the classic table.
  std::string classicCommand, classicDigest;
  ov::redis::Digest(text, classicCommand, classicDigest);
  OV_FUZZ_CHECK(classicCommand == command && classicDigest == digest);

  std::string currentCommand, currentDigest;
  checkDigest(text, ov::redis::commandTable(ov::redis::CommandSet::Current), currentCommand, currentDigest);
  // The current table changes only what the classic table does not know:
  // its empty digest and its unknown subcommands.
  if (!digest.empty() && digest != command + " unknown") {
    OV_FUZZ_CHECK(currentCommand == command && currentDigest == digest);
  }
  // Whatever the classic table knows, the current one knows.
  if (!command.empty()) OV_FUZZ_CHECK(currentCommand == command);
  return 0;
}
