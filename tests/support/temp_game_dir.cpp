/*
 * Gives each test its own directory on disk and the helpers to fill it. The constructor makes the
 * directory, the write helpers and make_dir create paths below it, and the destructor deletes the
 * whole tree, so returned paths outlive their files once the object is gone.
 */
#include "support/temp_game_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace kovra::test {

namespace fs = std::filesystem;

TempGameDir::TempGameDir() {
  std::string pattern = (fs::temp_directory_path() / "kovra-game-XXXXXX").string();
  // mkdtemp replaces the six X characters inside the string's own buffer, so pattern afterwards
  // holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TempGameDir::~TempGameDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path TempGameDir::write(std::string_view name, std::span<const std::uint8_t> bytes) const {
  const fs::path full = path_ / fs::path(name);
  fs::create_directories(full.parent_path());
  std::ofstream f(full, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open is caught here too, since the stream stays failed through write.
  if (!f) throw std::runtime_error("cannot write " + full.string());
  return full;
}

fs::path TempGameDir::write_text(std::string_view name, std::string_view text) const {
  return write(name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

fs::path TempGameDir::make_dir(std::string_view name) const {
  const fs::path full = path_ / fs::path(name);
  fs::create_directories(full);
  return full;
}

std::vector<std::uint8_t> read_file_bytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace kovra::test
