#pragma once
// A small mirelo game directory whose first scenario runs a script the caller gives: for tests and
// benchmarks that drive the real engine through the runtime or the C interface.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kovra::test {

/// Writes dir/KEB_DATA.PAK: scenario 0 ("scn000.dat") runs `start` as block 1 (block 0 ends it);
/// message 0 is two glyphs and a click wait; background 1 ("KEB_S01.QKG") is a 640x400 picture of
/// bands in 16 colours; the glyph set reaches the wait cursors (glyphs 102 and 103), so they show.
/// Started with the option {"start_scn":0}, the engine runs `start` at once. Throws
/// std::runtime_error when the file cannot be written.
void write_scripted_mirelo_game(const std::filesystem::path& dir, const std::vector<std::uint8_t>& start);

}  // namespace kovra::test
