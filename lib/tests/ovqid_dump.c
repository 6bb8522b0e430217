/* Reads NUL-separated queries from standard input and writes, for every
 * non-empty one, "ID<TAB>verb<TAB>digest<TAB>tags" as the tool writes them
 * with --show-verb --show-digest --show-tags. Arguments are engine options
 * as name=value. Failures go to standard error as "<stdin>:N: ...". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ovqueryid.h"

static char* readAll(size_t* size) {
  size_t cap = 1 << 20, len = 0;
  char* buf = malloc(cap);
  size_t n;
  while (buf != NULL && (n = fread(buf + len, 1, cap - len, stdin)) > 0) {
    len += n;
    if (len == cap) {
      cap *= 2;
      char* grown = realloc(buf, cap);
      if (grown == NULL) free(buf);
      buf = grown;
    }
  }
  *size = len;
  return buf;
}

/* Writes a column as the tool prints it: every byte as it is (NUL bytes
 * included), except line feeds, carriage returns and tabs, which print as
 * spaces so that one record stays one line of the same columns. */
static void writeColumn(const char* text, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    const char c = text[i];
    putchar(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
  }
}

int main(int argc, char** argv) {
  size_t count = (size_t)(argc - 1);
  const char** names = calloc(count + 1, sizeof(char*));
  const char** values = calloc(count + 1, sizeof(char*));
  for (size_t i = 0; i < count; ++i) {
    char* eq = strchr(argv[i + 1], '=');
    if (eq == NULL) {
      fprintf(stderr, "expected name=value: %s\n", argv[i + 1]);
      return 2;
    }
    *eq = '\0';
    names[i] = argv[i + 1];
    values[i] = eq + 1;
  }
  char* error = NULL;
  ovqid_engine* engine = ovqid_engine_new(names, values, count, &error);
  if (engine == NULL) {
    fprintf(stderr, "%s\n", error);
    ovqid_string_free(error);
    return 1;
  }
  size_t size = 0;
  char* input = readAll(&size);
  if (input == NULL) return 1;
  size_t start = 0, record = 0;
  while (start < size) {
    char* end = memchr(input + start, '\0', size - start);
    size_t len = end == NULL ? size - start : (size_t)(end - (input + start));
    ++record;
    if (len > 0) {
      ovqid_result r;
      if (ovqid_digest(engine, input + start, len, &r) == 0) {
        printf("%016llx\t", (unsigned long long)r.id);
        writeColumn(r.verb, r.verb_len);
        putchar('\t');
        writeColumn(r.digest, r.digest_len);
        putchar('\t');
        writeColumn(r.tags_text, r.tags_text_len);
        putchar('\n');
      } else {
        fprintf(stderr, "<stdin>:%zu: failed to digest query: %.*s\n", record, (int)r.error_len,
                r.error);
      }
    }
    start += len + 1;
  }
  free(input);
  free(names);
  free(values);
  ovqid_engine_free(engine);
  return 0;
}
