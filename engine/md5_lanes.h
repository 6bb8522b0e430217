#pragma once

// MD5 (RFC 1321) of many messages at once. MD5 works on 32-bit words, one
// block after another, so a message cannot be hashed faster than its chain
// of steps allows; independent messages can share the work instead: each
// sits in a lane of a vector register and all lanes take the same steps in
// lockstep. Eight lanes with AVX2 and four with SSE2 cost about what one
// message costs alone.
//
// A lane whose message ends takes the next message of the batch, so that
// messages of mixed lengths keep the lanes busy; each lane lays out the
// padding and length block of its own message. A lane left alone at the end
// of a batch finishes by itself. Without either instruction set, OpenSSL
// hashes the messages one at a time.
//
// Written here because no Debian package offers it: libipsec-mb-dev hashes
// MD5 in many buffers only as HMAC-MD5 (keyed, so not the plain value),
// libisal-dev has no hashes, and isa-l_crypto, which has, is not packaged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ov::engine {

using Md5Value = std::array<unsigned char, 16>;

// How many messages share the work: One is OpenSSL, one message at a time.
enum class Md5Lanes { One = 1, Four = 4, Eight = 8 };

// The widest the processor runs, found once: Eight with AVX2, Four with
// SSE2 (every x86-64), One elsewhere.
Md5Lanes widestMd5Lanes();

// Whether the processor runs lanes this wide.
bool md5LanesSupported(Md5Lanes lanes);

// out[i] = MD5 of messages[i], with the widest lanes. out has room for
// messages.size() values.
void md5Many(std::span<const std::string_view> messages, Md5Value* out);

// The same with a given width, which must be supported; tests force each.
void md5Many(std::span<const std::string_view> messages, Md5Value* out, Md5Lanes lanes);

}  // namespace ov::engine
