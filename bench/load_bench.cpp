// What loading libkovra.so costs a host: dlopen time, objects mapped and resident memory added, each
// measured in a fresh process that links only the C library (kovra_dlopen_probe), against dlopen of
// the C library's math library, libm.so.6, in the same run. Medians of many processes; the first
// of each is left out, so the figures are for a warm page cache.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kovra {
namespace {

struct LoadFigures {
  double ms = 0;
  int objects = 0;
  long rss_kib = 0;
};

// Runs the probe on one library and reads its line "<path> <us> <objects> <KiB>".
LoadFigures load_in_fresh_process(const std::string& library) {
  std::string probe = KOVRA_DLOPEN_PROBE;
  std::string lib = library;
  char* argv[] = {probe.data(), lib.data(), nullptr};
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the probe could not load " + library);
  }
  std::istringstream line(text);
  std::string name;
  double us = 0;
  LoadFigures f;
  line >> name >> us >> f.objects >> f.rss_kib;
  f.ms = us / 1e3;
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_LoadLibrary(benchmark::State& state) {
  constexpr int ROUNDS = 31;
  std::vector<double> ours, libm;
  LoadFigures last;
  for (auto _ : state) {
    load_in_fresh_process(KOVRA_LIBRARY_PATH);
    load_in_fresh_process("libm.so.6");
    for (int i = 0; i < ROUNDS; ++i) {
      last = load_in_fresh_process(KOVRA_LIBRARY_PATH);
      ours.push_back(last.ms);
      libm.push_back(load_in_fresh_process("libm.so.6").ms);
    }
  }
  state.counters["dlopen_ms"] = median(ours);  // aim: at most 15
  state.counters["libm_dlopen_ms"] = median(libm);
  state.counters["ratio_vs_libm"] = median(ours) / median(libm);
  state.counters["objects_added"] = last.objects;
  state.counters["rss_added_kib"] = static_cast<double>(last.rss_kib);
}
BENCHMARK(BM_LoadLibrary)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kovra

BENCHMARK_MAIN();
