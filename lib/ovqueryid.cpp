// The C face of the engine: handles, results that point into storage the
// handle owns, and no exception crossing the boundary.

#include "ovqueryid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/tags_text.h"

// A C handle is one engine with the one digester its (one) thread uses.
struct ovqid_engine {
  // Declared ahead of digester, which is built from *engine: members are destroyed in reverse
  // order, so the digester goes before the engine it was made from.
  std::unique_ptr<ov::engine::Engine> engine;
  std::unique_ptr<ov::engine::Digester> digester;
  // The last failure's message, empty after a success. A failed ovqid_digest hands out a pointer
  // into this string, so that pointer lasts only until a later call on the handle changes it.
  std::string error;
  // Storage behind the result of ovqid_digest.
  std::vector<ovqid_tag> tags;
  std::string tagsText;
  // Storage behind the results of ovqid_digest_many: every text of the
  // batch is appended to arena and the pointers are set once it has
  // stopped growing.
  std::string arena;
  std::vector<ovqid_tag> batchTags;
};

namespace {

using ov::engine::Digester;
using ov::engine::Engine;

// Uses malloc because ovqid_string_free releases the copy with free. The extra byte is the
// terminator: "ab" takes three bytes. Gives null when malloc does.
char* copyString(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// Texts become "" rather than null, so a caller may print them even after a failure; error stays
// null, which marks success until a message is set.
void clearResult(ovqid_result* out) {
  *out = ovqid_result{};
  out->verb = out->digest = out->tags_text = "";
}

// Checks the arguments shared by the per-text calls; false with the
// engine's error set when they cannot be used.
bool usable(ovqid_engine* engine, const char* text, size_t len) {
  if (engine == nullptr) return false;
  if (text == nullptr && len > 0) {
    engine->error = "null text with a non-zero length";
    return false;
  }
  return true;
}

// A null entry counts as an empty text whatever its length. Without lens the text must end in NUL;
// with lens it may hold NUL bytes.
std::string_view textAt(const char* const* texts, const size_t* lens, size_t i) {
  const char* text = texts[i];
  if (text == nullptr) return {};
  return std::string_view(text, lens != nullptr ? lens[i] : std::strlen(text));
}

// Records a failure outside a digest (the digester reports those itself):
// only running out of memory can get here, and no exception may cross the
// C boundary.
void boundaryFailure(ovqid_engine* engine, const std::exception& e) {
  engine->error.assign("unable to digest: ").append(e.what());
}

// Digests one text into the engine's current result.
bool digestOne(ovqid_engine* engine, std::string_view text) {
  try {
    return engine->digester->digestCopy(text, engine->error);
  } catch (const std::exception& e) {
    boundaryFailure(engine, e);
  }
  return false;
}

// Digests one text and queues its digest for the batch's hash.
bool queueOne(ovqid_engine* engine, std::string_view text) {
  try {
    return engine->digester->queueCopy(text, engine->error);
  } catch (const std::exception& e) {
    boundaryFailure(engine, e);
  }
  return false;
}

// Offsets of one result's texts in the batch arena.
struct Placed {
  size_t verb, verbLen, digest, digestLen, tagsText, tagsTextLen, error, errorLen;
  size_t firstTag, tagCount;
  bool digested;
};

// Returns the offset at which the text begins, with no separator or terminator added: placing "de"
// after "abc" gives 3 and leaves five bytes.
size_t place(std::string& arena, std::string_view text) {
  const size_t at = arena.size();
  arena.append(text);
  return at;
}

}  // namespace

extern "C" {

const char* ovqid_version(void) { return OVQID_VERSION_STRING; }

ovqid_engine* ovqid_engine_new(const char* const* names, const char* const* values, size_t count,
                               char** error) {
  if (error != nullptr) *error = nullptr;
  std::string message;
  try {
    ov::engine::OptionList options;
    for (size_t i = 0; i < count; ++i) {
      // The first null stops the loop, and the non-empty message then keeps the engine from being
      // created. With count 0 both arrays may be null.
      if (names == nullptr || values == nullptr || names[i] == nullptr || values[i] == nullptr) {
        message = "null option name or value";
        break;
      }
      options.emplace_back(names[i], values[i]);
    }
    if (message.empty()) {
      auto handle = std::make_unique<ovqid_engine>();
      handle->engine = Engine::create(options, message);
      if (handle->engine) {
        handle->digester = std::make_unique<Digester>(*handle->engine);
        // Ownership passes to the caller, who gives it back through ovqid_engine_free; until here
        // an exception or a refusal frees the half-built handle.
        return handle.release();
      }
    }
  } catch (const std::exception& e) {
    message = std::string("unable to create the engine: ") + e.what();
  }
  if (error != nullptr) *error = copyString(message);
  return nullptr;
}

// Results still held by the caller point into this storage and die with it; a null handle is
// ignored.
void ovqid_engine_free(ovqid_engine* engine) { delete engine; }

void ovqid_string_free(char* text) { std::free(text); }

const char* ovqid_engine_mode(const ovqid_engine* engine) {
  return engine == nullptr ? "" : engine->engine->mode().c_str();
}

uint32_t ovqid_engine_flags(const ovqid_engine* engine) {
  return engine == nullptr ? 0 : engine->engine->digestFlags();
}

const char* ovqid_engine_last_error(const ovqid_engine* engine) {
  return engine == nullptr ? "null engine" : engine->error.c_str();
}

int ovqid_digest(ovqid_engine* engine, const char* text, size_t len, ovqid_result* out) {
  if (out == nullptr) {
    if (engine != nullptr) engine->error = "null result";
    return -1;
  }
  clearResult(out);
  if (!usable(engine, text, len)) {
    out->error = ovqid_engine_last_error(engine);
    out->error_len = std::strlen(out->error);
    return -1;
  }
  engine->error.clear();
  // A null text gets here only with len 0, so the view of "" never reads past it.
  if (!digestOne(engine, std::string_view(text == nullptr ? "" : text, len))) {
    out->error = engine->error.c_str();
    out->error_len = engine->error.size();
    return -1;
  }
  try {
    const ov::engine::DigestOutput& r = engine->digester->result();
    engine->tags.clear();
    // The tag pointers borrow the bytes of the digester's current result, not a copy, so they hold
    // only until this handle digests again.
    for (const auto& tag : r.tags)
      engine->tags.push_back({tag.Name.data(), tag.Name.size(), tag.Value.data(), tag.Value.size()});
    engine->tagsText.clear();
    ov::engine::appendTagsSlice(engine->tagsText, r.tags);
    out->id = engine->digester->id();
    out->verb = r.verb.c_str();
    out->verb_len = r.verb.size();
    out->digest = r.digest.data();
    out->digest_len = r.digest.size();
    out->tags = engine->tags.data();
    out->tag_count = engine->tags.size();
    out->tags_text = engine->tagsText.c_str();
    out->tags_text_len = engine->tagsText.size();
    return 0;
  } catch (const std::exception& e) {
    boundaryFailure(engine, e);
  }
  // Wherever the exception came from, the caller sees an empty result with only the error set.
  clearResult(out);
  out->error = engine->error.c_str();
  out->error_len = engine->error.size();
  return -1;
}

int ovqid_query_id(ovqid_engine* engine, const char* text, size_t len, uint64_t* id) {
  // Set before any check so that each failure leaves 0 in id.
  if (id != nullptr) *id = 0;
  if (!usable(engine, text, len)) return -1;
  if (id == nullptr) {
    engine->error = "null id";
    return -1;
  }
  engine->error.clear();
  if (!digestOne(engine, std::string_view(text == nullptr ? "" : text, len))) return -1;
  *id = engine->digester->id();
  return 0;
}

size_t ovqid_query_ids(ovqid_engine* engine, const char* const* texts, const size_t* lens,
                       size_t count, uint64_t* ids, unsigned char* ok) {
  // Null arrays are accepted for an empty batch only; otherwise every text counts as failed, and
  // ids and ok are left untouched.
  if (engine == nullptr || ((texts == nullptr || ids == nullptr) && count > 0)) {
    if (engine != nullptr) engine->error = "null texts or ids";
    return count;
  }
  engine->error.clear();
  std::string lastError;
  size_t failed = 0;
  if (ok != nullptr) std::memset(ok, 1, count);
  try {
    engine->digester->queryIds(
        count, [&](size_t i) { return textAt(texts, lens, i); }, ids,
        [&](size_t i, std::string_view error) {
          ++failed;
          lastError.assign(error);
          if (ok != nullptr) ok[i] = 0;
          return true;
        });
  } catch (const std::exception& e) {
    boundaryFailure(engine, e);
    // The exception may have come with ids partly written, so the whole batch is reported as
    // failed: zero IDs, zero ok flags and count as the result.
    std::fill(ids, ids + count, 0);
    if (ok != nullptr) std::memset(ok, 0, count);
    return count;
  }
  engine->error = lastError;
  return failed;
}

size_t ovqid_digest_many(ovqid_engine* engine, const char* const* texts, const size_t* lens,
                         size_t count, ovqid_result* results) {
  if (engine == nullptr || ((texts == nullptr || results == nullptr) && count > 0)) {
    if (engine != nullptr) engine->error = "null texts or results";
    return count;
  }
  engine->error.clear();
  std::string lastError;
  size_t failed = 0;
  try {
    std::string& arena = engine->arena;
    arena.clear();
    // IDs left queued by an earlier batch would shift the ones matched to texts below.
    engine->digester->clearQueue();
    engine->batchTags.clear();
    std::vector<Placed> placed(count);
    std::vector<std::pair<size_t, size_t>> tagTexts;  // name and value offsets, per tag
    std::string tagsText;
    for (size_t i = 0; i < count; ++i) {
      Placed& p = placed[i];
      p = Placed{};
      p.firstTag = engine->batchTags.size();
      if (!queueOne(engine, textAt(texts, lens, i))) {
        ++failed;
        lastError = engine->error;
        // Copied into the arena because engine->error is overwritten by the next failure, while
        // each result needs its own message.
        p.error = place(arena, engine->error);
        p.errorLen = engine->error.size();
        results[i].id = 0;
        continue;
      }
      p.digested = true;
      const ov::engine::DigestOutput& r = engine->digester->result();
      p.verb = place(arena, r.verb);
      p.verbLen = r.verb.size();
      p.digest = place(arena, r.digest);
      p.digestLen = r.digest.size();
      tagsText.clear();
      ov::engine::appendTagsSlice(tagsText, r.tags);
      p.tagsText = place(arena, tagsText);
      p.tagsTextLen = tagsText.size();
      for (const auto& tag : r.tags) {
        const size_t name = place(arena, tag.Name);
        const size_t value = place(arena, tag.Value);
        tagTexts.emplace_back(name, value);
        // The lengths are final, the pointers are not: they are filled in later from tagTexts,
        // which grows in step with batchTags and shares its index.
        engine->batchTags.push_back({nullptr, tag.Name.size(), nullptr, tag.Value.size()});
      }
      p.tagCount = engine->batchTags.size() - p.firstTag;
    }
    // The digests queued in order, one per text that did not fail.
    const std::span<const uint64_t> ids = engine->digester->hashQueue();
    // A failed text queues nothing, so k moves only past digested ones: if text 1 of four fails,
    // texts 0, 2 and 3 take ids 0, 1 and 2.
    for (size_t i = 0, k = 0; i < count; ++i) {
      if (placed[i].digested) results[i].id = ids[k++];
    }
    const char* base = arena.data();
    for (size_t t = 0; t < engine->batchTags.size(); ++t) {
      engine->batchTags[t].name = base + tagTexts[t].first;
      engine->batchTags[t].value = base + tagTexts[t].second;
    }
    for (size_t i = 0; i < count; ++i) {
      const Placed& p = placed[i];
      ovqid_result& r = results[i];
      const uint64_t id = r.id;
      clearResult(&r);
      r.id = id;
      if (!p.digested) {
        r.error = base + p.error;
        r.error_len = p.errorLen;
        continue;
      }
      // Arena texts lie end to end without terminators, so these must be read by their lengths.
      r.verb = base + p.verb;
      r.verb_len = p.verbLen;
      r.digest = base + p.digest;
      r.digest_len = p.digestLen;
      r.tags_text = base + p.tagsText;
      r.tags_text_len = p.tagsTextLen;
      // With one, no and two tags in three texts, firstTag is 0, 1 and 1; the second text has no
      // tags and gets null instead of the address of the third's.
      r.tags = p.tagCount > 0 ? engine->batchTags.data() + p.firstTag : nullptr;
      r.tag_count = p.tagCount;
    }
  } catch (const std::exception& e) {
    boundaryFailure(engine, e);
    for (size_t i = 0; i < count; ++i) {
      clearResult(&results[i]);
      results[i].error = engine->error.c_str();
      results[i].error_len = engine->error.size();
    }
    return count;
  }
  // With texts 1 and 3 failing, the call returns 2 and the error left is that of text 3; without
  // failures lastError is empty and so is the engine's error.
  engine->error = lastError;
  return failed;
}

}  // extern "C"
