// Writes the seed corpus of every fuzz target: <directory>/<target>/<seed>. Run by `make fuzz` and
// before the replay tests.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "seeds.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  const fs::path out(argv[1]);
  std::size_t count = 0;
  // Counts calls, not files: a seed name used twice within one target would overwrite the first
  // file and still count twice.
  const kovra::fuzz_seeds::SeedSink sink = [&](const std::string& target, const std::string& name,
                                               const kovra::fuzz_seeds::Bytes& input) {
    fs::create_directories(out / target);
    // The temporary stream is flushed and closed at the end of the statement, so the seed is on
    // disk before the next one is made.
    std::ofstream(out / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    ++count;
  };
  // The four groups depend only on the sink, so they may run in any order.
  kovra::fuzz_seeds::format_seeds(sink);
  kovra::fuzz_seeds::plugin_seeds(sink);
  kovra::fuzz_seeds::music_pack_seeds(sink);
  kovra::fuzz_seeds::game_seeds(sink);
  std::printf("%zu seeds written to %s\n", count, out.c_str());
  return 0;
}
