#pragma once
// The third demo game: two archives, the calendar pictures and character palettes its start-up
// needs, and a stand-in program file that carries the demo's cherry-petal sprites.

#include <filesystem>

namespace kovra::demo {

/// Writes the palvane demo directory into dir (created when missing); throws on a write failure.
void write_palvane(const std::filesystem::path& dir);

}  // namespace kovra::demo
