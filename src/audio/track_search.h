#pragma once
// Where the music of a game is looked for (the music roots) and how one CD-audio track number is
// resolved in one root: a loose audio file named after the number first, then an entry of the
// root's BGMFILE.PAK music pack. Nothing here keeps state; every call lists the root afresh.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "audio/byte_source.h"
#include "audio/music_pack.h"

namespace kovra {

struct LooseFile {
  std::filesystem::path path;
  bool operator==(const LooseFile&) const = default;
};

struct PackEntry {
  std::filesystem::path pack_path;  ///< the BGMFILE.PAK file
  std::string entry_name;           ///< lowercase
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const PackEntry&) const = default;
};

/// A resolved music file; plain data, freely copied.
using MusicSource = std::variant<LooseFile, PackEntry>;

struct TrackNotFound {
  bool operator==(const TrackNotFound&) const = default;
};

/// Found (a source), not found, or the I/O error that stopped the search.
using TrackLookup = std::variant<MusicSource, TrackNotFound, SourceError>;

/// Directory names (compared with ASCII case ignored) that hold music below the game directory.
inline constexpr std::array<std::string_view, 8> MUSIC_SUBDIR_NAMES = {
    "cd", "bgm", "cdda", "music", "audio", "sound", "cd-da", "tracks"};
/// Loose-file extensions in search order.
inline constexpr std::array<std::string_view, 4> TRACK_EXTENSIONS = {"ogg", "mp3", "flac", "wav"};
/// Tracks 1..MAX_PROBED_TRACK are probed when asking whether any music is present.
inline constexpr std::int32_t MAX_PROBED_TRACK = 40;

/// base first, then its music subdirectories (not following symbolic links) in byte order of
/// their names. A base that cannot be listed gives just [base]. Never fails.
std::vector<std::filesystem::path> discover_music_roots(const std::filesystem::path& base);

/// The six file-name stems of track n in search order: "track07", "track07.cdda", "track 07",
/// "track7", "07", "7" for track 7.
std::array<std::string, 6> track_name_stems(std::int32_t n);

/// Rank of a lowercase file name by the text after its last '.': ogg 0, mp3 1, flac 2, wav 3;
/// none for anything else or a name without '.'.
std::optional<int> audio_extension_rank(std::string_view lowercase_name);

/// Loose file of track n in root: an exact stem.extension name first, else a name beginning with
/// n as two digits and no further digit, lowest extension rank first. Returns the path as stored
/// on disk, not found (also for n < 1), or the error when root or one of its entries cannot be
/// read.
std::variant<std::filesystem::path, TrackNotFound, SourceError> find_loose_track(
    const std::filesystem::path& root, std::int32_t n);

/// The entry of root's BGMFILE.PAK (name matched ignoring ASCII case, a regular file) that plays
/// track n. A pack that fails its checks or has no entry for n gives not found; a root that cannot
/// be listed or a pack that cannot be read gives the error.
TrackLookup find_pack_track(const std::filesystem::path& root, std::int32_t n);

/// A loose file first, then the pack.
TrackLookup find_track_in_root(const std::filesystem::path& root, std::int32_t n);

/// A pack entry as a music source.
MusicSource make_pack_source(const std::filesystem::path& pack_path, const MusicPackEntry& entry);

/// Whether any root holds track n; errors count as not found.
bool track_present_in_roots(std::span<const std::filesystem::path> roots, std::int32_t n);

}  // namespace kovra
