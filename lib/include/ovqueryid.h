/*
 * libovqueryid: query texts to 64-bit query IDs, as the ov-query-id tool
 * computes them.
 *
 * An engine is built from the tool's option names (without leading dashes)
 * and values, checked as on the tool's command line; its messages are the
 * tool's. It digests one query at a time, or a batch, into the query ID,
 * the verb, the digest text and the tags found in the query's comments.
 *
 * Every engine owns all of its settings: engines with different options
 * live side by side in one process and may be used at the same time.
 *
 * Threads: one engine may be used by one thread at a time, as it holds the
 * storage of its last result; engines are cheap, so each thread makes its
 * own. Creating and freeing engines is safe from any thread.
 *
 * Texts are byte strings with a length; they need not end with a NUL and
 * may contain NUL bytes. Texts handed out by the library are valid until
 * the next call on the same engine or until the engine is freed.
 */
#ifndef OVQUERYID_H
#define OVQUERYID_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define OVQID_API __attribute__((visibility("default")))
#else
#define OVQID_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#include "ovqueryid_version.h"

typedef struct ovqid_engine ovqid_engine;

/* One tag of a query's comments. */
typedef struct ovqid_tag {
  const char* name;
  size_t name_len;
  const char* value;
  size_t value_len;
} ovqid_tag;

/* What one query gives. On failure error is set (the tool's per-record
 * message, e.g. "panic detected: ...") and the other fields are empty. */
typedef struct ovqid_result {
  uint64_t id;
  const char* verb;
  size_t verb_len;
  const char* digest;
  size_t digest_len;
  const ovqid_tag* tags;
  size_t tag_count;
  /* The tags as the tool prints them: name:value items joined by ",". */
  const char* tags_text;
  size_t tags_text_len;
  const char* error; /* NULL on success */
  size_t error_len;
} ovqid_result;

/* The library's version, "MAJOR.MINOR.PATCH": that of the ov-query-id
 * release it comes with (OVQID_VERSION_STRING at build time). */
OVQID_API const char* ovqid_version(void);

/* Builds an engine from count option names and values (values[i] for
 * names[i]); e.g. {"mode", "mysql"}, {"strip-select-columns", "always"},
 * {"redis-commands", "current"}. Options left out take the tool's defaults
 * (mode mssql, the classic Redis command table). The options of
 * the tool's input and output (record-sep, field-sep, extra-fields,
 * decimal, show-*) are refused. On failure returns NULL and, when error is
 * not NULL, stores a message there to be released with ovqid_string_free. */
OVQID_API ovqid_engine* ovqid_engine_new(const char* const* names, const char* const* values,
                                         size_t count, char** error);
OVQID_API void ovqid_engine_free(ovqid_engine* engine);
OVQID_API void ovqid_string_free(char* text);

/* The engine's mode ("mssql", "mysql", "pgsql" or "redis") and the digest
 * flag word its options give. */
OVQID_API const char* ovqid_engine_mode(const ovqid_engine* engine);
OVQID_API uint32_t ovqid_engine_flags(const ovqid_engine* engine);

/* The message of the engine's last failure, "" when there was none. */
OVQID_API const char* ovqid_engine_last_error(const ovqid_engine* engine);

/* Digests one query. Returns 0 on success, -1 on failure (out->error and
 * ovqid_engine_last_error tell why). An empty text is digested too (the
 * tool skips empty records instead). */
OVQID_API int ovqid_digest(ovqid_engine* engine, const char* text, size_t len, ovqid_result* out);

/* The query ID alone. Returns 0 on success, -1 on failure. */
OVQID_API int ovqid_query_id(ovqid_engine* engine, const char* text, size_t len, uint64_t* id);

/* A batch: count texts with their lengths (lens may be NULL for
 * NUL-terminated texts). ids[i] receives the ID of texts[i], 0 when it
 * failed; ok, when not NULL, receives 1 or 0 per text. Returns the number
 * of texts that failed; the last failure's message is in
 * ovqid_engine_last_error. */
OVQID_API size_t ovqid_query_ids(ovqid_engine* engine, const char* const* texts,
                                 const size_t* lens, size_t count, uint64_t* ids,
                                 unsigned char* ok);

/* A batch of full results; every result stays valid until the next call
 * on the engine. Returns the number of texts that failed. */
OVQID_API size_t ovqid_digest_many(ovqid_engine* engine, const char* const* texts,
                                   const size_t* lens, size_t count, ovqid_result* results);

#ifdef __cplusplus
}
#endif

#endif /* OVQUERYID_H */
