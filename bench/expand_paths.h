#pragma once
// The benchmarks of frame drawing run once for each path of the palette expansion this processor
// has (the portable one always), with the path named in the label, so that no figure is read
// against the wrong processor.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/screen/palette_expand.h"

namespace kovra {

/// Appends, to every argument list given so far (or to none), one argument per path: 0 portable,
/// up to the processor's fastest.
inline void per_expand_path(benchmark::internal::Benchmark* b, std::vector<std::vector<std::int64_t>> lists = {{}}) {
  for (const auto& list : lists) {
    for (int path = 0; path <= static_cast<int>(expand_path_best()); ++path) {
      std::vector<std::int64_t> args = list;
      args.push_back(path);
      b->Args(args);
    }
  }
}

/// Limits the palette expansion to the path of argument `arg` for the benchmark's run and names it
/// in the label.
class BenchExpandPath {
 public:
  BenchExpandPath(benchmark::State& bench, int arg) {
    const auto path = static_cast<ExpandPath>(bench.range(arg));
    expand_path_limit(path);
    bench.SetLabel(expand_path_name(expand_path()));
  }
  ~BenchExpandPath() { expand_path_limit(expand_path_best()); }
  BenchExpandPath(const BenchExpandPath&) = delete;
  BenchExpandPath& operator=(const BenchExpandPath&) = delete;
};

}  // namespace kovra
