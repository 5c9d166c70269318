#pragma once
// Frame drawing tests run once for each path of the palette expansion the processor has, so that a
// slower path a processor without the fastest one takes is checked here too.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/screen/palette_expand.h"

namespace kovra {

/// A path prints by its name (found by argument lookup, so it lives beside ExpandPath).
inline void PrintTo(ExpandPath path, std::ostream* os) { *os << expand_path_name(path); }

}  // namespace kovra

namespace kovra::test {

/// Every path this processor runs, slowest first: the portable one on every processor.
inline std::vector<ExpandPath> expand_paths_here() {
  std::vector<ExpandPath> paths;
  for (int p = 0; p <= static_cast<int>(expand_path_best()); ++p) paths.push_back(static_cast<ExpandPath>(p));
  return paths;
}

/// Limits the palette expansion to one path while it lives.
class ScopedExpandPath {
 public:
  explicit ScopedExpandPath(ExpandPath path) { expand_path_limit(path); }
  ~ScopedExpandPath() { expand_path_limit(expand_path_best()); }
  ScopedExpandPath(const ScopedExpandPath&) = delete;
  ScopedExpandPath& operator=(const ScopedExpandPath&) = delete;
};

/// A suite whose every test runs once per path, named after it.
class ExpandPathTest : public testing::TestWithParam<ExpandPath> {
 protected:
  void SetUp() override { expand_path_limit(GetParam()); }
  void TearDown() override { expand_path_limit(expand_path_best()); }
};

inline std::string expand_path_case_name(const testing::TestParamInfo<ExpandPath>& info) {
  return expand_path_name(info.param);
}

}  // namespace kovra::test
