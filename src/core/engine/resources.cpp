/*
 * Reads pictures, data and scenarios from the game's archives, and reads and writes save files.
 * Pictures and data go through read_named, which records and logs a name it cannot deliver;
 * pictures are then decoded by their extension. A scenario is unpacked into state.script and
 * state.message, and the block number picks where the script starts. A missing picture or data
 * entry is left to the caller, while a missing scenario throws EngineFault.
 */
#include "core/engine/resources.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/formats/picture.h"
#include "core/log/log.h"
#include "pack/lzss.h"

namespace kovra {
namespace {

// `what` only words the log line. The recorded key is "pak:" and the name, so it is the same for
// an image and a data request.
std::optional<std::vector<std::uint8_t>> read_named(EngineState& state, std::string_view name,
                                                    std::string_view what) {
  const auto index = vuskpack_find(state.main_archive, name);
  if (!index) {
    log_missing_resource(state, fmt::format("pak:{}", name));
    log_fmt(1, "can't find {}:{}", what, name);
    return std::nullopt;
  }
  auto bytes = vuskpack_read(state.main_archive, *index);
  if (!bytes) {
    log_missing_resource(state, fmt::format("pak:{}", name));
    log_fmt(1, "can't extract {}:{}", what, name);
  }
  return bytes;
}

enum class PictureFormat { NONE, QK2, QKG };

PictureFormat picture_format(std::string_view name) {
  const auto ext = file_extension_lower(name);
  if (ext == "qk2") return PictureFormat::QK2;
  if (ext == "qkg") return PictureFormat::QKG;
  log_fmt(1, "unknown image format:{}", name);
  return PictureFormat::NONE;
}

// Little-endian, so the bytes 34 12 (hex) give 0x1234. Bytes past the end count as 0, which lets
// callers follow offsets from a short file without checking them first.
std::uint32_t read_u16(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  const auto byte = [&](std::uint64_t i) -> std::uint32_t { return i < bytes.size() ? bytes[i] : 0u; };
  return byte(at) | (byte(at + 1) << 8);
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return read_u16(bytes, at) | (read_u16(bytes, at + 2) << 16);
}

// Unpacks one section whose header (16 * unit) holds its size followed by the packed stream, which
// runs to the end of the file. The section has its declared size, zero-filled where the stream
// does not reach, up to SCENARIO_SECTION_MAX so that a damaged size cannot force a huge allocation.
void unpack_section(std::span<const std::uint8_t> file, std::uint32_t unit,
                    std::vector<std::uint8_t>& section) {
  // A unit of 3 puts the size at bytes 48 to 51 and the packed stream from byte 52 on.
  const std::uint64_t header = std::uint64_t{unit} * 16;
  const std::uint64_t declared = read_u32(file, header);
  const std::uint64_t stream_start = header + 4;
  // subspan must not start past the end, so a header out there gives an empty stream and the
  // section stays all zero.
  const auto stream = stream_start < file.size() ? file.subspan(stream_start) : std::span<const std::uint8_t>{};
  const std::uint64_t size = std::min(declared, SCENARIO_SECTION_MAX);
  // Overwrites what the previous scenario left, and fixes the length the unpacker may fill.
  section.assign(size, 0);
  lzss_decompress(stream, section);
}

}  // namespace

void log_missing_resource(EngineState& state, std::string key) { state.missing.add(std::move(key)); }

std::optional<std::vector<std::uint8_t>> read_archive_entry(EngineState& state, std::string_view name) {
  return read_named(state, name, "image");
}

std::optional<std::vector<std::uint8_t>> read_data_entry(EngineState& state, std::string_view name) {
  return read_named(state, name, "data");
}

std::optional<IndexedImage> load_image(EngineState& state, std::string_view name) {
  const auto bytes = read_archive_entry(state, name);
  if (!bytes) return std::nullopt;
  switch (picture_format(name)) {
    case PictureFormat::QK2:
      return decode_qk2(*bytes);
    case PictureFormat::QKG:
      return decode_qkg(*bytes);
    case PictureFormat::NONE:
      break;
  }
  return std::nullopt;
}

// The caller gets no result: a missing entry or an unknown extension leaves `target` as it was.
void load_image_into(EngineState& state, std::string_view name, IndexedImage& target) {
  const auto bytes = read_archive_entry(state, name);
  if (!bytes) return;
  switch (picture_format(name)) {
    case PictureFormat::QK2:
      (void)decode_qk2(*bytes, target);
      break;
    case PictureFormat::QKG:
      (void)decode_qkg(*bytes, target);
      break;
    case PictureFormat::NONE:
      break;
  }
}

void load_scenario_block(EngineState& state, std::int32_t scn, std::uint32_t blk) {
  const std::string name = scenario_file_name(*state.profile, scn);
  // Both numbers must match, so another block of the same scenario reads and unpacks the file
  // again. The 64-bit comparison keeps a huge unsigned block number from equalling a negative one.
  const bool loaded = state.scenario_loaded && scn == state.scn &&
                      static_cast<std::int64_t>(blk) == state.blk;
  if (!loaded) {
    const VuskPack& pack = state.second_archive ? *state.second_archive : state.main_archive;
    const auto index = vuskpack_find(pack, name);
    auto file = index ? vuskpack_read(pack, *index) : std::nullopt;
    if (!file) {
      log_missing_resource(state, fmt::format("scn:{}", name));
      log_fmt(1, "can't load scenario:{}", name);
      // A library must never end its host's process: the fault ends the game instead.
      throw EngineFault(fmt::format("can't load scenario:{}", name));
    }
    // Reached only with the file in hand, so a failed load leaves the previous sections, scn and
    // blk in place. The first two 16-bit numbers of the file are the header units of the script
    // and the message section.
    unpack_section(*file, read_u16(*file, 0), state.script);
    unpack_section(*file, read_u16(*file, 2), state.message);
    state.scn = scn;
    state.blk = static_cast<std::int32_t>(blk);
    state.scenario_loaded = true;
  }
  // The script holds a table of 16-bit block starts from byte 2 on: block 3 has its entry at byte
  // 8. This also runs when nothing was reloaded, so entering the current block again rewinds it to
  // its start.
  const std::uint64_t start = read_u16(state.script, 2 + 2 * std::uint64_t{blk});
  state.block_start = start;
  state.script_position = start;
  state.save_point_pending = true;
}

std::filesystem::path save_file_path(const EngineState& state, std::string_view file_name) {
  // An empty root means the current directory.
  const std::filesystem::path root = state.save_root.empty() ? "." : state.save_root;
  return root / std::filesystem::path(file_name);
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::optional<std::vector<std::uint8_t>> read_save_file(const std::filesystem::path& path, std::size_t limit) {
  const File file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  // The buffer has the full `limit` from the start, and a longer file is cut there without notice.
  // A shorter one is trimmed to what was read, so an empty file gives an empty vector, not
  // nullopt.
  std::vector<std::uint8_t> bytes(limit);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  // A directory opens but fails to read.
  if (std::ferror(file.get()) != 0) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

std::optional<std::string> write_save_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // Cleared so that an error left from earlier calls is not reported; EIO stands in when a step
  // fails without setting it.
  errno = 0;
  File file(std::fopen(path.c_str(), "wb"));
  bool ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // Buffered bytes may be written only by fclose, so a full disk can first show here. The call
  // stands before `ok` so the file is closed after a failed write too, and release() keeps File
  // from closing it twice.
  if (file) ok = std::fclose(file.release()) == 0 && ok;
  if (ok) return std::nullopt;
  return std::string(std::strerror(errno != 0 ? errno : EIO));
}

}  // namespace kovra
