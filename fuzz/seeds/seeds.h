#pragma once
// The seed corpora of the fuzz targets, written with the test writers of every format: valid files
// and a few damaged ones, so that mutation starts from inputs that reach deep into each parser.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kovra::fuzz_seeds {

using Bytes = std::vector<std::uint8_t>;

/// Receives (target, seed name, input bytes).
using SeedSink = std::function<void(const std::string& target, const std::string& name, const Bytes& input)>;

void format_seeds(const SeedSink& sink);     // archive, lzss, pictures, font, glyphs, zone files
void plugin_seeds(const SeedSink& sink);     // options, probe, describe_save
void music_pack_seeds(const SeedSink& sink);
void game_seeds(const SeedSink& sink);        // bookmarks, SDT frames, the executable, scenarios

/// Little-endian fields before a file's bytes, as the targets take them.
inline Bytes with_prefix(std::initializer_list<std::uint8_t> prefix, const Bytes& rest) {
  // Sized once: GCC 12's optimiser misreads a growing insert after a short start as out of bounds.
  Bytes out(prefix.size() + rest.size());
  std::copy(prefix.begin(), prefix.end(), out.begin());
  std::copy(rest.begin(), rest.end(), out.begin() + static_cast<std::ptrdiff_t>(prefix.size()));
  return out;
}

}  // namespace kovra::fuzz_seeds
