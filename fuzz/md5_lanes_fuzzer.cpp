// A batch of messages hashed in lanes, at every width the processor has,
// against OpenSSL hashing them one at a time.
//
// Input: messages, each a two-byte head and its bytes. The head's low 11
// bits are the length; with its top bit set the bytes are made from one
// more input byte (so that long messages cost little input), otherwise
// they are the input's next bytes (fewer when the input ends first).

#include <string>
#include <vector>

#include "engine/md5_lanes.h"
#include "engine/query_id.h"
#include "fuzz/fuzz_input.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov::engine;
  ov::fuzz::InputReader in(data, size);
  std::vector<std::string> messages;
  while (!in.rest().empty() && messages.size() < 100) {
    const unsigned head = static_cast<unsigned>(in.byte()) << 8 | in.byte();
    const size_t len = head & 0x7FF;
    std::string m;
    if (head & 0x8000) {
      const uint8_t seed = in.byte();
      for (size_t i = 0; i < len; ++i) m.push_back(static_cast<char>(seed + i * (seed | 1)));
    } else {
      m = in.rest().substr(0, len);
      for (size_t i = 0; i < m.size(); ++i) in.byte();
    }
    messages.push_back(std::move(m));
  }
  const std::vector<std::string_view> batch(messages.begin(), messages.end());

  std::vector<Md5Value> want(batch.size());
  for (size_t i = 0; i < batch.size(); ++i) {
    MD5(reinterpret_cast<const unsigned char*>(batch[i].data()), batch[i].size(), want[i].data());
  }
  for (Md5Lanes lanes : {Md5Lanes::Eight, Md5Lanes::Four, Md5Lanes::One}) {
    if (!md5LanesSupported(lanes)) continue;
    std::vector<Md5Value> got(batch.size());
    md5Many(batch, got.data(), lanes);
    OV_FUZZ_CHECK(got == want);
  }
  std::vector<uint64_t> ids(batch.size());
  queryIdsOf(batch, ids.data());
  for (size_t i = 0; i < batch.size(); ++i) OV_FUZZ_CHECK(ids[i] == queryIdOf(batch[i]));
  return 0;
}
