/* Stand-in for the legacy library in the legacy step's tests. Appends one
 * line per call to $KO_FAKE_GIMBAL_LOG: source, target, application id,
 * major and minor, separated by '|'. Returns $KO_FAKE_GIMBAL_RESULT (1 when
 * unset); on 1 it copies the source file over the target as the real
 * library does before converting. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int copy_file(const char* from, const char* to) {
  FILE* in = fopen(from, "rb");
  if (!in) return 0;
  FILE* out = fopen(to, "wb");
  if (!out) {
    fclose(in);
    return 0;
  }
  char buffer[4096];
  size_t n;
  int ok = 1;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
    if (fwrite(buffer, 1, n, out) != n) ok = 0;
  fclose(in);
  if (fclose(out) != 0) ok = 0;
  return ok;
}

__attribute__((visibility("default"))) uint8_t QLR_ConvertSession(
    const char* source, const char* target, const char* application_id, int32_t major,
    int32_t minor) {
  const char* log = getenv("KO_FAKE_GIMBAL_LOG");
  if (log && *log) {
    FILE* f = fopen(log, "a");
    if (f) {
      fprintf(f, "%s|%s|%s|%d|%d\n", source, target, application_id, (int)major, (int)minor);
      fclose(f);
    }
  }
  const char* result = getenv("KO_FAKE_GIMBAL_RESULT");
  if (result && strcmp(result, "0") == 0) return 0;
  if (strcmp(source, target) != 0 && !copy_file(source, target)) return 0;
  return 1;
}
