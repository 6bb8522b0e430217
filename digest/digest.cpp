#include "digest/digest.h"

#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "digest/core.h"
#include "digest/flags.h"
#include "digest/settings.h"
#include "digest/workspace.h"

namespace ov::digest {
namespace {

void blankHighBytesOneByOne(char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(p[i]) > 126 ? ' ' : p[i];
}

#if defined(__SSE2__)
// Blanks the bytes above 126 in the 16 bytes at p.
void blankHighBytesInBlock(char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Above 126: negative as a signed byte, or 127.
  const __m128i high = _mm_or_si128(_mm_cmplt_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8(127)));
  if (_mm_movemask_epi8(high) == 0) return;
  const __m128i blanked = _mm_or_si128(_mm_and_si128(high, _mm_set1_epi8(' ')), _mm_andnot_si128(high, v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), blanked);
}
#endif

void blankHighBytes(std::span<char> query) {
  char* const p = query.data();
  const size_t n = query.size();
#if defined(__SSE2__)
  if (n >= 16) {
    // Blocks of 16; the last block may overlap the one before it, which is
    // harmless as blanking twice gives the same bytes.
    for (size_t i = 0; i + 16 <= n; i += 16) blankHighBytesInBlock(p + i);
    if (n % 16 != 0) blankHighBytesInBlock(p + n - 16);
    return;
  }
#endif
  blankHighBytesOneByOne(p, n);
}

}  // namespace

OwnedWorkspace::OwnedWorkspace() : ws_(std::make_unique<Workspace>()) {}
OwnedWorkspace::~OwnedWorkspace() = default;
OwnedWorkspace::OwnedWorkspace(OwnedWorkspace&&) noexcept = default;
OwnedWorkspace& OwnedWorkspace::operator=(OwnedWorkspace&&) noexcept = default;

DigestResult Digest(std::span<char> query, uint32_t flags, std::string_view delimiters,
                    const EngineSettings& settings) {
  Workspace ws;
  DigestResult result;
  Digest(query, flags, delimiters, ws, settings, result);
  return result;
}

void Digest(std::span<char> query, uint32_t flags, std::string_view delimiters, Workspace& ws,
            const EngineSettings& settings, DigestResult& result) {
  blankHighBytes(query);
  if (delimiters.size() < 2) delimiters = {};

  result.tags.clear();
  result.comments.clear();
  const CoreResult core = digest(query, flags, false, delimiters, result.tags, result.comments, settings, ws);
  result.digest = std::string_view(query.data(), core.digestLength);
  result.verb.assign(core.verb);
  result.truncated = core.overLong;
  if (!result.comments.empty()) result.comments += CommentCloser;

  const int64_t outputLimit = settings.DigestOutputLimit;
  if (outputLimit > 0 && (flags & FlagNoLengthLimit) == 0 &&
      result.digest.size() > static_cast<uint64_t>(outputLimit)) {
    result.digest = result.digest.substr(0, static_cast<size_t>(outputLimit));
    result.truncated = true;
  }
}

}  // namespace ov::digest
