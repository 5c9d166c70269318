/* What loading shared libraries costs a fresh process: for each path on the command line, in order,
 * dlopen it and print one line "<path> <microseconds> <objects added> <resident KiB added>". The
 * program links nothing but the C library, so every object a library pulls in is counted. Exits 1
 * (after a line on standard error) when a library cannot be loaded. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static int count_object(struct dl_phdr_info* info, size_t size, void* data) {
  (void)info;
  (void)size;
  ++*(int*)data;
  return 0;
}

static int loaded_objects(void) {
  int n = 0;
  dl_iterate_phdr(count_object, &n);
  return n;
}

static long resident_kib(void) {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  if (f == NULL) return -1;
  while (fgets(line, sizeof line, f) != NULL) {
    if (strncmp(line, "VmRSS:", 6) == 0 && sscanf(line + 6, "%ld", &kib) == 1) break;
  }
  fclose(f);
  return kib;
}

static double now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const int objects = loaded_objects();
    const long rss = resident_kib();
    const double start = now_us();
    if (dlopen(argv[i], RTLD_NOW | RTLD_LOCAL) == NULL) {
      fprintf(stderr, "%s\n", dlerror());
      return 1;
    }
    const double took = now_us() - start;
    printf("%s %.1f %d %ld\n", argv[i], took, loaded_objects() - objects, resident_kib() - rss);
  }
  return 0;
}
