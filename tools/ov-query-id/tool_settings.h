#pragma once

#include <cstdint>
#include <memory>

namespace ov::engine {
class Engine;
}  // namespace ov::engine

namespace ov::tool {

// Settings of the record loop, filled once by start-up from the parsed
// options and read-only afterwards.
struct ToolSettings {
  // Digests every record; shared by all the loop's threads.
  std::shared_ptr<const engine::Engine> engine;
  unsigned char recordSep = 0x00;  // ends a record on input
  unsigned char fieldSep = 0x09;   // ends each pass-through field; written before each column
  uint64_t extraFields = 0;        // leading fields passed through unchanged
  bool decimal = false;            // query ID in base 10
  bool showVerb = false;
  bool showDigest = false;
  bool showTags = false;
  uint64_t threads = 1;            // digest threads; 1 = the single-threaded loop, 0 = one per CPU
};

}  // namespace ov::tool
