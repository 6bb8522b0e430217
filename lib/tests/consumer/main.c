/* Digests one query and prints its ID and digest; checks a bad option. */
#include <ovqueryid.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  const char* names[] = {"mode"};
  const char* values[] = {"mssql"};
  char* error = NULL;
  ovqid_engine* engine = ovqid_engine_new(names, values, 1, &error);
  if (engine == NULL) {
    fprintf(stderr, "%s\n", error);
    return 1;
  }
  const char* query = "SELECT * FROM t WHERE id = 42";
  ovqid_result r;
  if (ovqid_digest(engine, query, strlen(query), &r) != 0) return 1;
  /* Printed before the engine is freed, because r.digest points into storage that the engine owns. */
  printf("%016llx %.*s\n", (unsigned long long)r.id, (int)r.digest_len, r.digest);
  ovqid_engine_free(engine);

  /* A refused mode must give no engine but a message, which the caller owns and hands back through
     ovqid_string_free. */
  values[0] = "oracle";
  if (ovqid_engine_new(names, values, 1, &error) != NULL) return 1;
  printf("%s\n", error);
  ovqid_string_free(error);
  return 0;
}
