#pragma once
// Records the engine shares with the runtime and the games: scene points, progress, inputs, the
// per-frame wait record, snapshots, the start-up record and the random generator.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/game_profile.h"

namespace kovra {

/// What the engine is doing, reported to the host every frame and in every snapshot.
enum class WaitKind : std::uint8_t {
  NONE = 0,         ///< from start-up until the first run, menu or wait (logo, opening)
  OPENING = 1,      ///< never set by the engine; the host document has a name for it
  SCRIPT = 2,       ///< a scenario step runs, or a run just ended
  MENU = 3,
  LINE_END = 4,     ///< click wait at a line end
  PAGE_END = 5,     ///< click wait at a page end
  LINE_CHOICE = 6,  ///< in-text line choice
};

/// A restart position: the save point, the select point and the position in a bookmark file.
struct ScenePoint {
  std::int64_t scn_offset = 0;  ///< offset in the block's script
  std::int32_t bg_no = 0;
  std::array<std::int32_t, 3> character_no{0, 0, 0};  ///< 255 none
  std::int32_t scn = 0;
  std::int32_t blk = 0;
  std::int32_t current_music = 0;  ///< 0 none
  std::uint8_t bg_type = 2;
  bool operator==(const ScenePoint&) const = default;
};

/// One executed opcode, as the game interpreters push it before executing it.
struct RecentOp {
  std::uint64_t offset = 0;  ///< script position before the opcode was read
  std::int32_t scn = 0;
  std::int32_t blk = 0;
  std::uint8_t opcode = 0;  ///< 0 when the position was negative or past the script's end
  bool operator==(const RecentOp&) const = default;
};

/// The engine's progress, shared with the runtime, which reads it without a lock (its step-wait
/// time-out message and step-context document). The interpreters store the four fields (relaxed)
/// and then add 1 to the counter before each opcode; a reader may see two neighbouring steps mixed.
struct StepProgress {
  std::atomic<std::uint64_t> step_counter{0};
  std::atomic<std::int32_t> scn{0};
  std::atomic<std::int32_t> blk{0};
  std::atomic<std::uint32_t> offset{0};  ///< saturated at 0xFFFFFFFF, also when negative
  std::atomic<std::uint8_t> last_opcode{0};
  /// Set by the runtime when the host stops the instance. A script that runs on without frames
  /// never reaches the frame exchange where the stop is told, so it reads this between steps.
  std::atomic<bool> stop{false};
};
using StepContext = StepProgress;

/// Stores one step's fields and counts it. position is the script position of the opcode (may be
/// negative); opcode is 0 when the position lies outside the script.
void note_step_progress(StepProgress& progress, std::int32_t scn, std::int32_t blk,
                        std::int64_t position, std::uint8_t opcode);

/// The 80-byte record of a game's own state that every snapshot carries.
struct StateDigest {
  std::vector<std::int32_t> registers;  ///< the game's flags or variables
  std::vector<std::pair<std::string, std::int32_t>> named_values;
  std::uint64_t seen_total = 0;
  std::uint64_t seen_count = 0;  ///< non-zero seen-flag words (palvane: set seen flags)
  std::uint64_t seen_digest = 0;       ///< FNV-1a 64 of the seen-flag words, 4 LE bytes each
  std::uint64_t registers_digest = 0;  ///< FNV-1a 64 of the registers, 4 LE bytes each
};

/// FNV-1a 64 of 32-bit words, each hashed as its 4 little-endian bytes.
std::uint64_t fnv1a64_words(const std::int32_t* words, std::size_t count);

/// A self-contained description of the running game for the host; owns every text and list.
struct StateSnapshot {
  std::string scenario_file;  ///< empty when scn is negative
  StateDigest digest;
  std::vector<RecentOp> recent_ops;  ///< oldest first, at most 64
  std::vector<std::string> missing_resources;  ///< oldest first, at most 32
  ScenePoint save_point;
  ScenePoint select_point;
  std::string main_archive;
  std::uint64_t block_start = 0;
  std::uint64_t script_position = 0;
  std::uint64_t wait_counter = 0;
  std::uint64_t run_counter = 0;
  std::uint64_t ending_counter = 0;
  std::uint64_t backlog_length = 0;
  std::uint64_t main_archive_entries = 0;
  std::optional<std::string> second_archive;
  std::uint64_t second_archive_entries = 0;
  /// Unhandled opcodes met so far with how often, ascending by opcode (the set is the keys).
  std::vector<std::pair<std::uint8_t, std::uint64_t>> unhandled_opcodes;
  std::uint64_t progress_step_counter = 0;
  std::int32_t progress_scn = 0;
  std::int32_t progress_blk = 0;
  std::uint32_t progress_offset = 0;
  std::uint8_t progress_opcode = 0;
  std::int32_t scn = 0;
  std::int32_t blk = 0;
  std::int32_t choice_count = 0;
  std::int32_t bg_no = 0;
  std::array<std::int32_t, 3> character_no{255, 255, 255};
  std::uint32_t music_track = 0;
  bool read_before = false;
  bool in_click_wait = false;
  bool in_ending = false;
  std::uint8_t bg_type = 2;
  WaitKind wait_kind = WaitKind::NONE;
};

/// One input for the engine, made by the runtime from host input, applied by frame_tick.
struct EngineInput {
  enum class Kind : std::uint8_t {
    POINTER = 0,  ///< x, y in canvas pixels
    CLICK = 1,
    CANCEL = 2,
    TOGGLE_WINDOW = 3,
    SKIP_TO_CHOICE = 4,
    FORCE_SKIP = 5,
    UP = 6,
    DOWN = 7,
    CHOICE = 8,   ///< n, 1..9
    COMMAND = 9,  ///< text, such as "before"
    LEAVE = 10,
  };
  Kind kind = Kind::CLICK;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t n = 0;
  std::string text;

  static EngineInput pointer(std::int32_t px, std::int32_t py) {
    EngineInput in;
    in.kind = Kind::POINTER;
    in.x = px;
    in.y = py;
    return in;
  }
  static EngineInput of(Kind k) {
    EngineInput in;
    in.kind = k;
    return in;
  }
  static EngineInput choice(std::int32_t number) {
    EngineInput in;
    in.kind = Kind::CHOICE;
    in.n = number;
    return in;
  }
  static EngineInput command(std::string command_text) {
    EngineInput in;
    in.kind = Kind::COMMAND;
    in.text = std::move(command_text);
    return in;
  }
  bool operator==(const EngineInput&) const = default;
};

/// One entry of the command list published every frame.
struct CommandEntry {
  std::string_view id;  ///< a static text of the game profile
  std::uint8_t enabled = 0;
  bool operator==(const CommandEntry&) const = default;
};

/// The per-frame block that the runtime copies whole into its mailbox (64 bytes).
struct WaitRecord {
  std::uint64_t backlog_length = 0;
  std::uint64_t non_empty_cells = 0;
  std::uint64_t wait_counter = 0;
  std::uint64_t run_counter = 0;
  std::uint64_t ending_counter = 0;
  std::int32_t scn = 0;
  std::int32_t blk = 0;
  std::uint32_t music_track = 0;
  std::int32_t choice_count = 0;
  WaitKind wait_kind = WaitKind::NONE;
  std::uint8_t skip = 0;
  std::uint8_t window_hidden = 0;
  std::uint8_t text_shown = 0;
  std::uint8_t in_click_wait = 0;
  std::uint8_t in_ending = 0;
  bool operator==(const WaitRecord&) const = default;
};
static_assert(sizeof(WaitRecord) == 64);

/// The record handed to the engine at start-up.
struct EngineStartup {
  std::string game_root;
  std::string save_root;
  std::uint64_t seed = 0x474F5352;
  std::uint32_t dim_level = 11;  ///< brightness 0..16 while text shows
  std::int32_t start_scn = -1;   ///< negative: the normal intro
  bool auto_mode = false;
  bool all_text_read = false;
  bool click_finishes_page = true;
  bool transitions = true;
  bool background_effects = true;
};

/// xorshift64*; seeds 2k and 2k + 1 give the same sequence.
class EngineRng {
 public:
  explicit EngineRng(std::uint64_t seed = 0) : state_((seed & ~std::uint64_t{1}) ^ 0x9E3779B97F4A7C15ull) {}
  /// One full 64-bit output.
  std::uint64_t next() {
    std::uint64_t x = state_;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state_ = x;
    return x * 0x2545F4914F6CDD1Dull;
  }
  /// One step, the output's high 31 bits.
  std::uint32_t next31() { return static_cast<std::uint32_t>(next() >> 33); }
  /// One step, reduced to 0..n-1; 0 when n is 0.
  std::uint32_t below(std::uint32_t n) { return n == 0 ? (next31(), 0u) : next31() % n; }
  std::uint64_t state() const { return state_; }

 private:
  std::uint64_t state_;
};

}  // namespace kovra
