#include "digest/digest.h"

#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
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
  // Above 126: the top bit set once 1 is added (saturating at 255).
  const __m128i bumped = _mm_adds_epu8(v, _mm_set1_epi8(1));
  if (_mm_movemask_epi8(bumped) == 0) return;
  const __m128i high = _mm_cmplt_epi8(bumped, _mm_setzero_si128());
  const __m128i blanked = _mm_or_si128(_mm_and_si128(high, _mm_set1_epi8(' ')), _mm_andnot_si128(high, v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), blanked);
}
#endif

#if defined(__SSE2__)
// The same over 32-byte blocks, where the processor has AVX2.
[[gnu::target("avx2")]] inline void blankHighBytesInBlockOf32(char* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  // The blend takes each byte's choice from its top bit alone.
  const __m256i bumped = _mm256_adds_epu8(v, _mm256_set1_epi8(1));
  if (_mm256_movemask_epi8(bumped) == 0) return;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(v, _mm256_set1_epi8(' '), bumped));
}

[[gnu::target("avx2")]] void blankHighBytesInBlocksOf32(char* p, size_t n) {
  for (size_t i = 0; i + 32 <= n; i += 32) blankHighBytesInBlockOf32(p + i);
  if (n % 32 != 0) blankHighBytesInBlockOf32(p + n - 32);
}
#endif

void blankHighBytes(std::span<char> query, ScanLevel level) {
  char* const p = query.data();
  const size_t n = query.size();
#if defined(__SSE2__)
  if (level == ScanLevel::Avx2 && n >= 32) {
    blankHighBytesInBlocksOf32(p, n);
    return;
  }
  if (n >= 16) {
    // Blocks of 16; the last block may overlap the one before it, which is
    // harmless as blanking twice gives the same bytes.
    for (size_t i = 0; i + 16 <= n; i += 16) blankHighBytesInBlock(p + i);
    if (n % 16 != 0) blankHighBytesInBlock(p + n - 16);
    return;
  }
#else
  (void)level;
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
  blankHighBytes(query, ws.scanLevel());
  if (delimiters.size() < 2) delimiters = {};

  result.tags.clear();
  result.comments.clear();
  const CoreResult core = digest(query, flags, false, delimiters, result.tags, result.comments, settings, ws);
  result.digest = std::string_view(query.data(), core.digestLength);
  // Records of one kind share their verb, and a comparison costs less than
  // a copy.
  if (result.verb != core.verb) result.verb.assign(core.verb);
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
