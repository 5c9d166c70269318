#pragma once
// Named resources from the game's archives: pictures, data entries and scenario files, and the
// log of the ones that were missing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/engine_state.h"

namespace kovra {

/// The main-archive entry's bytes with the key removed (empty for a length-0 entry), owned by the
/// caller. Missing: key "pak:{name}", log "can't find image:{name}", none; out of the archive's
/// data: "can't extract image:{name}", none.
std::optional<std::vector<std::uint8_t>> read_archive_entry(EngineState& state, std::string_view name);

/// As read_archive_entry with the messages "can't find data:{}" and "can't extract data:{}".
std::optional<std::vector<std::uint8_t>> read_data_entry(EngineState& state, std::string_view name);

/// Reads and decodes a QK2 or QKG picture (chosen by the extension after the first '.'); a new image
/// owned by the caller, or none (logged: a missing entry, "unknown image format:{}", or the
/// decoder's own message).
std::optional<IndexedImage> load_image(EngineState& state, std::string_view name);

/// The same into the caller's image; on failure the target is as the decoder left it.
void load_image_into(EngineState& state, std::string_view name, IndexedImage& target);

/// The largest scenario section taken (4 MiB): a larger declared size is cut to it. The games'
/// sections are a few KiB; the block table alone cannot address more than 64 KiB.
inline constexpr std::uint64_t SCENARIO_SECTION_MAX = 4u << 20;

/// Makes scenario `scn` the loaded file (read only when scn or blk differ from the loaded ones)
/// and points the block start and the script position at block `blk`; sets the
/// save-point-pending flag. Each section gets its declared size (at most SCENARIO_SECTION_MAX),
/// zero bytes where its stream ends early. A file that cannot be loaded adds "scn:{name}", logs
/// "can't load scenario:{name}" and raises EngineFault with that text.
void load_scenario_block(EngineState& state, std::int32_t scn, std::uint32_t blk);

/// The save root ("." when none) joined with file_name (an absolute file_name stands alone).
std::filesystem::path save_file_path(const EngineState& state, std::string_view file_name);

/// The first `limit` bytes of a save file (its readers never look further), or none when it cannot
/// be read: missing, a directory, a read error.
std::optional<std::vector<std::uint8_t>> read_save_file(const std::filesystem::path& path, std::size_t limit);

/// Writes a save file whole. Returns the system's error text when opening, writing or closing
/// fails, else none.
std::optional<std::string> write_save_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

/// Adds a key to the missing-resource log (not again when it equals the newest key).
void log_missing_resource(EngineState& state, std::string key);

}  // namespace kovra
