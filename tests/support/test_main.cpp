// Test programs run in a fresh temporary working directory: some lookups fall back to the current
// directory, and tests must not see each other's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kovra-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) return 2;
  const fs::path work = made;
  fs::current_path(work);
  const int rc = RUN_ALL_TESTS();
  fs::current_path(fs::temp_directory_path());
  std::error_code ec;
  fs::remove_all(work, ec);
  return rc;
}
