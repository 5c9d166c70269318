/*
 * Builds the game's own part of the engine state, prepares it at start-up, keeps the seen flags
 * and sums the state up as a digest. Start-up loads the calendar images, then finds the petal
 * sprites inside the game executable, then reads the character palettes; the first of these to
 * fail closes the menu and ends start-up with code 2. The executable's bytes are kept in the state
 * because the stored petal offset counts from their beginning. Marking, testing and digesting the
 * seen flags share one layout, so a change to it must reach all three.
 */
#include "core/games/palvane/palvane_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>

#include "core/engine/choice_menu.h"
#include "core/engine/resources.h"
#include "core/log/log.h"
#include "core/screen/display.h"

namespace kovra {
namespace {

// From the sprite data to the last byte of the signature that follows it.
constexpr std::uint64_t SPRITES_BEFORE_SIGNATURE_END = 30;

// Names run from OC_00.QK2 to OC_19.QK2 with a decimal, zero-padded number. The
// default-constructed step after them closes the list, as it does in calendar_steps.
ImageStepList time_of_day_frames() {
  ImageStepList steps;
  for (int k = 0; k < 20; ++k) {
    steps.push_back(ImageStep{fmt::format("OC_{:02}.QK2", k), nullptr, 0, 160, 0, 3});
  }
  steps.push_back(ImageStep{});
  return steps;
}

ImageStepList calendar_steps() {
  return {
      ImageStep{std::nullopt, nullptr, 0, 0, 0, 1},
      ImageStep{std::nullopt, nullptr, 10, 12, 80, 3},
      ImageStep{std::nullopt, nullptr, 10, 12, 80, 3},
      ImageStep{std::nullopt, nullptr, 10, 12, 80, 3},
      ImageStep{std::nullopt, nullptr, 10, 12, 56, 3},
      ImageStep{std::nullopt, nullptr, 10, 12, 24, 3},
      ImageStep{std::nullopt, nullptr, 10, 12, 24, 3},
      ImageStep{"CBAK_06.QK2", nullptr, 10, 440, 24, 3},
      ImageStep{"CBAK_07.QK2", nullptr, 10, 584, 24, 3},
      ImageStep{std::nullopt, nullptr, 300, 0, 0, 7},
      ImageStep{},
  };
}

// The position in this list is also the index into calendar_sources and calendar_layers, so
// reordering the names changes what those indices mean.
constexpr std::array<std::string_view, 7> CALENDAR_IMAGES = {"CBAK.QK2",    "CBAK_00.QK2", "CBAK_01.QK2", "CBAK_02.QK2",
                                                             "CBAK_03.QK2", "CBAK_04.QK2", "CBAK_05.QK2"};

// A blank image over the same screen area as `source`, drawn on by the calendar page.
IndexedImage blank_layer_like(const IndexedImage& source) {
  IndexedImage layer;
  layer.x0 = source.x0;
  layer.y0 = source.y0;
  layer.x1 = source.x1;
  layer.y1 = source.y1;
  // Inverted edges clamp to 0, which keeps the unsigned pixel count below from wrapping to a huge
  // value. A source from (10, 0) to (110, 50) gives 100 x 50, that is 5000 zero pixels.
  layer.width = std::max(source.x1 - source.x0, 0);
  layer.height = std::max(source.y1 - source.y0, 0);
  layer.pixels.assign(static_cast<std::size_t>(layer.width) * static_cast<std::size_t>(layer.height), 0);
  return layer;
}

std::optional<std::vector<std::uint8_t>> read_exe_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload does not throw, so a missing path, or a directory with this name,
  // simply counts as no file. An empty regular file still yields an empty vector, not nullopt.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // The sizes must be compared first: std::equal gets no end for b and would read past it if a
  // were longer.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

FlowCode startup_failure(EngineState& state, std::string_view line) {
  log_message(1, line);
  close_menu(state);
  return FlowCode(2);
}

bool load_calendar_images(EngineState& state, PalvaneGameState& game) {
  // Both lists are emptied first so that a repeated start-up does not append to the old entries.
  // They grow in step, one entry per name, and stay partly filled when an image is missing.
  game.calendar_sources.clear();
  game.calendar_layers.clear();
  for (std::string_view name : CALENDAR_IMAGES) {
    std::optional<IndexedImage> image = load_image(state, name);
    if (!image) return false;
    // The blank layer must be made before the next line moves the image away.
    game.calendar_layers.push_back(blank_layer_like(*image));
    game.calendar_sources.push_back(std::move(image));
  }
  return true;
}

// Finds and keeps the petal sprites; false after logging why not.
bool load_petal_sprites(PalvaneGameState& game, const std::filesystem::path& game_root) {
  // exe_bytes is set only after a successful search, so its presence means that
  // petal_sprite_offset is valid too and a repeated start-up need not read the file again.
  if (game.exe_bytes) return true;
  std::optional<std::vector<std::uint8_t>> exe = palvane_read_executable(game_root);
  if (!exe) {
    log_fmt(1, "Can't open exefile {}.", PALVANE_EXE_NAME);
    return false;
  }
  auto found = palvane_find_petal_sprites(*exe);
  if (!found) {
    const char* why = found.error() == PetalSearchError::NO_SECTION_NAME ? "Can't find rdata segment in"
                                                                         : "Can't find sakura data in";
    log_fmt(1, "{} {}", why, PALVANE_EXE_NAME);
    return false;
  }
  game.petal_sprite_offset = *found;
  game.exe_bytes = std::move(*exe);
  return true;
}

}  // namespace

GamePart palvane_game_state_new() {
  PalvaneGameState game;
  game.time_of_day_frames = time_of_day_frames();
  game.calendar_steps = calendar_steps();
  // Day and weekday go into the save-point variables only; vars and selectpoint_vars stay zero
  // here.
  game.savepoint_vars[STORY_DAY_VAR] = NEW_GAME_STORY_DAY;
  game.savepoint_vars[WEEKDAY_VAR] = NEW_GAME_WEEKDAY;
  return GamePart::make(std::move(game));
}

PalvaneGameState& palvane_game(EngineState& state) { return state.game.get<PalvaneGameState>(); }
const PalvaneGameState& palvane_game(const EngineState& state) { return state.game.get<PalvaneGameState>(); }

ScenePoint palvane_fresh_save_point() { return fresh_scene_point(); }

ScenePoint palvane_live_scene(const EngineState& state) { return live_scene_point(state); }

void palvane_mark_seen(PalvaneGameState& game, std::int32_t scn) {
  if (scn < 0 || scn >= PALVANE_SEEN_LIMIT) return;
  // Only the low 8 bits of a 32-bit word are used, so 339 words hold 2712 flags and the range
  // check above also keeps the index inside the array. Scenario 21 is bit 5 of word 2.
  game.seen[static_cast<std::size_t>(scn / 8)] |= 1u << (scn % 8);
}

bool palvane_is_seen(const PalvaneGameState& game, std::int32_t scn) {
  if (scn < 0 || scn >= PALVANE_SEEN_LIMIT) return false;
  return (game.seen[static_cast<std::size_t>(scn / 8)] >> (scn % 8) & 1u) != 0;
}

// Works in two stages: the section name gives a 32-bit base, then the signature is sought in a
// window of 65535 positions behind that base.
Result<std::uint64_t, PetalSearchError> palvane_find_petal_sprites(std::span<const std::uint8_t> b) {
  const std::uint64_t n = b.size();
  // The section table lies near the start of the file: "data" and the name's closing zero byte.
  std::optional<std::uint64_t> name_at;
  for (std::uint64_t p = 1; p <= 1024 && p + 4 < n; ++p) {
    if (b[p] == 'd' && b[p + 1] == 'a' && b[p + 2] == 't' && b[p + 3] == 'a' && b[p + 4] == 0) {
      name_at = p;
      break;
    }
  }
  // A match at position 1 is refused just like no match.
  if (!name_at || *name_at == 1) return Err{PetalSearchError::NO_SECTION_NAME};
  std::uint64_t base = 0;
  for (std::uint64_t i = 0; i < 4; ++i) {
    // In a PE section header named ".rdata" the "data" starts at byte 2, so 10 further is byte 12,
    // the little-endian virtual address, used here as a file position. Bytes beyond the end count
    // as zero.
    const std::uint64_t at = *name_at + 10 + i;
    if (at < n) base |= static_cast<std::uint64_t>(b[at]) << (8 * i);
  }
  // k is the position of the signature's last byte, hence k - 13 for its first. The bound k < n
  // keeps the 14-byte comparison inside the file, and base fits 32 bits, so these 64-bit sums
  // cannot wrap.
  for (std::uint64_t k = base + 14; k <= base + 14 + 65534 && k < n; ++k) {
    if (!std::equal(PETAL_SIGNATURE.begin(), PETAL_SIGNATURE.end(), b.begin() + static_cast<std::ptrdiff_t>(k - 13))) {
      continue;
    }
    // The first match decides. At the very first position it is the section header itself, not
    // the sprite data; and the data lies 17 bytes before the signature, so a match too near the
    // start of the file to leave room for it is not the sprites either.
    if (k == base + 14 || k < SPRITES_BEFORE_SIGNATURE_END) return Err{PetalSearchError::NO_SIGNATURE};
    // With the signature at 5000 to 5013, k is 5013 and the result 4983, which is 17 bytes before
    // the signature.
    return k - SPRITES_BEFORE_SIGNATURE_END;
  }
  return Err{PetalSearchError::NO_SIGNATURE};
}

std::optional<std::vector<std::uint8_t>> palvane_read_executable(const std::filesystem::path& game_root) {
  if (auto bytes = read_exe_file(game_root / PALVANE_EXE_NAME)) return bytes;
  if (auto bytes = read_exe_file(PALVANE_EXE_NAME)) return bytes;
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(game_root, ec);
  if (ec) return std::nullopt;
  // The non-throwing step: a listing that fails part-way keeps the names read so far.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // The outer loop runs over the candidates, so "GOSR3.EXE" wins over "gosr3.ex" whatever order
  // the directory lists them in. A hit that cannot be read moves on to the next candidate.
  for (std::string_view candidate : {std::string_view("gosr3.exe"), std::string_view("gosr3.ex")}) {
    auto hit = std::find_if(names.begin(), names.end(),
                            [&](const std::string& name) { return equals_ignoring_ascii_case(name, candidate); });
    if (hit == names.end()) continue;
    if (auto bytes = read_exe_file(game_root / *hit)) return bytes;
  }
  return std::nullopt;
}

FlowCode palvane_load_startup_resources_from(EngineState& state, const std::filesystem::path& game_root) {
  PalvaneGameState& game = palvane_game(state);
  state.save_point = palvane_fresh_save_point();
  // Entries 232 to 234 become black, grey and white; the background and the canvas then use the
  // black one as their fill index.
  state.display.palette[232] = 0x000000;
  state.display.palette[233] = 0x7F7F7F;
  state.display.palette[234] = 0xFFFFFF;
  state.background.fill = 232;
  state.canvas.fill = 232;
  fill_image_cache(state, game.time_of_day_frames);
  fill_image_cache(state, game.calendar_steps);
  if (!load_calendar_images(state, game)) return startup_failure(state, "can't load calendar images...");
  // load_petal_sprites has already logged the precise reason, so this path closes the menu without
  // startup_failure, which would log a second line.
  if (!load_petal_sprites(game, game_root)) {
    close_menu(state);
    return FlowCode(2);
  }
  game.petal_max = 0;
  if (game.petal_live > 0) game.petal_live = 0;
  std::optional<std::vector<std::uint8_t>> palettes = read_data_entry(state, "CHR_PAL.DAT");
  if (!palettes) return startup_failure(state, "Can't open CHR_PAL.DAT.");
  game.character_palettes = std::move(*palettes);
  return FLOW_GO_ON;
}

StateDigest palvane_state_digest_of(const PalvaneGameState& game) {
  StateDigest digest;
  std::uint64_t count = 0;
  std::array<std::int32_t, PALVANE_SEEN_WORDS> seen_words{};
  for (std::size_t k = 0; k < PALVANE_SEEN_WORDS; ++k) {
    // The mask matches the eight flags a word can hold. The digest below hashes the whole words
    // instead, so stray higher bits would change seen_digest but not seen_count.
    count += static_cast<std::uint64_t>(std::popcount(game.seen[k] & 0xFFu));
    seen_words[k] = static_cast<std::int32_t>(game.seen[k]);
  }
  digest.registers.assign(game.vars.begin(), game.vars.end());
  digest.named_values = {
      {"date", game.vars[STORY_DAY_VAR]},  {"weekday", game.vars[WEEKDAY_VAR]}, {"time", game.vars[TIME_SLOT_VAR]},
      {"calendar_day", game.calendar_day}, {"sakura_num", game.petal_max},      {"rain_num", game.rain_count},
  };
  // Two flags of the 339 words never belong to a scenario.
  digest.seen_total = 2710;
  digest.seen_count = count;
  digest.seen_digest = fnv1a64_words(seen_words.data(), seen_words.size());
  digest.registers_digest = fnv1a64_words(game.vars.data(), game.vars.size());
  return digest;
}

}  // namespace kovra
