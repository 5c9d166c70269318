#pragma once
// What every demo game directory is made of: the font table and glyph set of the drawn
// characters, archives written with a fixed key, and message text from UTF-8.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "support/font_writer.h"
#include "support/vuskpack_writer.h"

namespace kovra::demo {

/// The line the demo scenario shows.
inline constexpr std::string_view DEMO_LINE = "はじめまして。";

/// Writes bytes to path, replacing the file; throws std::runtime_error when it cannot.
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

/// Font-table bytes: entry 0 the ideographic space, entry j the EUC-JP code of glyph j. Throws
/// std::runtime_error for a character without a two-byte code.
std::vector<std::uint8_t> demo_font_table();

/// The glyph set of every drawn character, in the game's packing.
std::vector<std::uint8_t> demo_glyph_set(test::GlyphPacking packing);

/// An archive of files (topped up so that its key can be found) stored with the key of seed.
void write_archive(const std::filesystem::path& path, const std::vector<test::PackFile>& files,
                   std::uint32_t seed);

}  // namespace kovra::demo
