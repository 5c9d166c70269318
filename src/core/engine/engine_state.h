#pragma once
// The state of one running game: one record for all three games, whose game part each game
// supplies type-erased, plus the table of hooks through which the engine calls the game.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/engine/engine_types.h"
#include "core/engine/flow.h"
#include "core/engine/game_profile.h"
#include "core/engine/host_services.h"
#include "core/formats/font.h"
#include "core/image/indexed_image.h"
#include "core/screen/display.h"
#include "core/text/layout_block.h"
#include "core/text/text_page.h"
#include "pack/vuskpack.h"

namespace kovra {

struct EngineState;

/// The game's own part of the engine state, held type-erased. get<T>() is checked: asking for
/// another type than the one stored raises EngineFault.
class GamePart {
 public:
  GamePart() = default;
  template <typename T>
  static GamePart make(T value) {
    GamePart part;
    part.ptr_ = Holder(new T(std::move(value)), [](void* p) { delete static_cast<T*>(p); });
    part.type_ = &typeid(T);
    return part;
  }
  bool empty() const { return ptr_ == nullptr; }
  template <typename T>
  bool holds() const {
    return type_ != nullptr && *type_ == typeid(T);
  }
  template <typename T>
  T& get() {
    check(typeid(T));
    return *static_cast<T*>(ptr_.get());
  }
  template <typename T>
  const T& get() const {
    check(typeid(T));
    return *static_cast<const T*>(ptr_.get());
  }

 private:
  using Holder = std::unique_ptr<void, void (*)(void*)>;
  void check(const std::type_info& wanted) const;
  Holder ptr_{nullptr, [](void*) {}};
  const std::type_info* type_ = nullptr;
};

/// One option of a menu; (px, py) hits it when x <= px < x + w and y <= py < y + h.
struct MenuItem {
  std::string label;  ///< UTF-8, drawn at (x, y)
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  std::int32_t value = 0;  ///< what selecting the item sets the selection to
};

/// A menu the games build and run_choice_menu runs; shared by the builder, the running menu and
/// the state's menu slot.
struct Menu {
  std::vector<MenuItem> items;  ///< drawing and hit-test order
  /// (state, chosen value): a value 0 shows the menu again, any other value or an abort ends it.
  std::function<MenuResult(EngineState&, std::int32_t)> on_choice;
  /// Draws the menu in place of the item labels when set.
  std::function<void(EngineState&, std::span<const MenuItem>)> draw;
  std::int32_t option_count = 0;    ///< highest selection the keys reach
  std::int32_t default_option = 0;  ///< what auto mode selects
};

/// What compose_frame draws above the canvas: nothing, a shared Menu, or a draw function that
/// carries its own argument. The menu code stores only Menus.
struct MenuSlot {
  std::shared_ptr<Menu> menu;
  std::function<void(EngineState&)> draw;
  bool empty() const { return menu == nullptr && !draw; }
  void reset() {
    menu.reset();
    draw = nullptr;
  }
};

/// A background effect run every frame while installed. The name is a static text ("sin",
/// "sin2", "rain", "sakura").
struct FrameEffect {
  std::string_view name;
  std::int32_t (*update)(EngineState&) = nullptr;
  void (*draw)(EngineState&, std::int32_t value) = nullptr;
};

/// The operations each game supplies; the engine calls them directly and names no game itself.
/// Every member is set in a game's table.
struct GameHooks {
  /// The game part, built first at start-up (and as scratch space by inspect_save).
  GamePart (*new_game_part)();
  /// Start-up preparation; only palvane's result is looked at (anything but 255 ends the game).
  FlowCode (*prepare)(EngineState&);
  FlowCode (*logo)(EngineState&);
  FlowCode (*opening_and_title)(EngineState&);
  FlowCode (*title)(EngineState&);
  /// Runs the scenario from the save point; 255 when the run reached its end.
  FlowCode (*run_block)(EngineState&);
  void (*load_background)(EngineState&, std::int32_t bg_no);
  /// Puts the game's layers on the canvas after a background was drawn.
  void (*redraw_layers)(EngineState&);
  /// An EngineInput command; 255 goes on, anything else ends the frame with that code.
  FlowCode (*host_command)(EngineState&, std::string_view text);
  /// A new right-click menu on every call.
  std::shared_ptr<Menu> (*ingame_menu)();
  FlowCode (*show_backlog_page)(EngineState&, std::int32_t entry);
  StateDigest (*state_digest)(const EngineState&);
  /// Decodes a bookmark of any length (missing bytes read as -1) into point and the scratch part.
  void (*decode_bookmark)(std::span<const std::uint8_t> bytes, ScenePoint& point, GamePart& scratch);
};

/// A game as whoever starts the engine hands it over: its profile and its hook table, both static.
struct GameEntry {
  const GameProfile* profile;
  const GameHooks* hooks;
};

/// The last 32 missing-resource keys, oldest first; a key equal to the newest is not added again.
class MissingResourceLog {
 public:
  static constexpr std::size_t CAPACITY = 32;
  void add(std::string key);
  const std::deque<std::string>& keys() const { return keys_; }

 private:
  std::deque<std::string> keys_;
};

/// Counted steps in a row without a frame after which a script is caught in a cycle that no input
/// can end (a jump to itself and the like). Far beyond any real script: skip mode presents no
/// frames over whole chapters, and counting loops run tens of thousands of rounds.
inline constexpr std::uint64_t MAX_STEPS_WITHOUT_FRAME = 10'000'000;

/// The last 64 executed opcodes.
struct RecentOpRing {
  static constexpr std::size_t CAPACITY = 64;
  std::array<RecentOp, CAPACITY> slots{};
  std::size_t next = 0;   ///< slot written by the next push
  std::size_t count = 0;  ///< slots written, at most 64
  void push(const RecentOp& op);
  /// Oldest first.
  std::vector<RecentOp> in_order() const;
};

struct BacklogEntry {
  std::int32_t scn = 0;
  std::int32_t blk = 0;
  std::int32_t message = 0;
};

/// What compose_frame last put on the display from the canvas, so that the next composition puts
/// only the rows that differ from it.
struct ComposedCanvas {
  std::vector<std::uint8_t> pixels;  ///< the canvas indices as last put; empty when not kept
  std::array<std::uint32_t, PALETTE_SIZE> palette{};  ///< the display palette they were put with
  /// Compositions still to put the canvas whole without comparing it (a canvas that changed in
  /// every row is taken to go on changing); `pixels` is not kept meanwhile.
  std::int32_t whole_puts = 0;
};

/// One running game. Created by engine_start, passed by exclusive reference to every engine and
/// game operation, used on the engine thread only.
struct EngineState {
  const GameProfile* profile = nullptr;
  const GameHooks* hooks = nullptr;
  /// Not owned; whoever runs the engine keeps it alive for the state's whole life.
  HostServices* host = nullptr;
  std::shared_ptr<StepProgress> progress;

  MenuSlot menu_slot;
  GamePart game;
  Display display;
  VuskPack main_archive;
  std::optional<VuskPack> second_archive;  ///< preferred for scenario files
  GlyphSet glyphs;
  FontTable font_table;
  FontMap font_map{};
  std::vector<std::uint8_t> script;   ///< unpacked script section of the loaded scenario
  std::vector<std::uint8_t> message;  ///< unpacked message section
  std::vector<OverlayItem> overlays;
  IndexedImage background;
  IndexedImage canvas;
  ComposedCanvas composed;
  std::vector<BacklogEntry> backlog;
  std::vector<EngineInput> input_batch;  ///< empty between frames
  std::string game_root;  ///< the game directory; games read loose files of their own from it
  std::string save_root;
  ScenePoint save_point;
  ScenePoint select_point;
  std::map<std::string, std::shared_ptr<IndexedImage>> image_cache;  ///< keyed by exact name
  EngineRng rng;
  std::uint64_t wait_counter = 0;
  std::uint64_t run_counter = 0;
  std::uint64_t ending_counter = 0;
  std::uint64_t block_start = 0;
  std::uint64_t script_position = 0;
  /// Services clock (ms) at the last clock-mark timeline step; waits until a time after it, and the
  /// games' step functions, measure from it.
  std::uint64_t clock_mark = 0;
  std::array<TextPage, 2> pages{};  ///< 0 story, 1 backlog
  std::int32_t current_page = 0;
  /// Stepped whenever a cell of a page is written or another page becomes current (put_char,
  /// clear_text_page, make_page_current), so that the host layer can tell that the page it shows is
  /// still the one it last read without reading it again. Whatever writes cells steps it.
  std::uint64_t page_revision = 0;
  std::optional<FrameEffect> frame_effect;
  std::optional<FrameEffect> pending_frame_effect;
  RecentOpRing recent_ops;
  /// Steps that can repeat without end (script opcodes, and text commands that move the script)
  /// run since the last frame went to the host.
  std::uint64_t steps_without_frame = 0;
  /// The count of those steps past which the script is taken to be caught in a cycle; a fuzz
  /// harness sets a smaller one to keep its inputs short.
  std::uint64_t max_steps_without_frame = MAX_STEPS_WITHOUT_FRAME;
  /// Message-text characters and commands run since the last frame, and the count past which they
  /// end the game. Text only moves forward, so the engine sets no such bound (0); a fuzz harness
  /// sets one to keep its inputs short.
  std::uint64_t text_without_frame = 0;
  std::uint64_t max_text_without_frame = 0;
  MissingResourceLog missing;
  std::map<std::uint8_t, std::uint64_t> unhandled_opcodes;  ///< opcode -> times met
  std::int32_t frames_per_char = 1;
  std::int32_t bg_no = 0;
  std::array<std::int32_t, 3> character_no{255, 255, 255};
  std::int32_t pointer_x = 0;
  std::int32_t pointer_y = 0;
  std::int32_t choice_number = 0;
  std::int32_t choice_count = 0;
  std::int32_t start_scn = -1;
  std::int32_t scn = 0;
  std::int32_t blk = 0;
  /// False until the first scenario load: scn and blk start at 0 with nothing loaded, so a first
  /// request for scenario 0, block 0 must still read the file.
  bool scenario_loaded = false;
  std::int32_t wait_cursor_shown = 0;
  std::int32_t selection = 0;
  std::int32_t link_id = 0;  ///< link id put_char stores with each glyph of a message
  std::int32_t fade_level = 16;
  std::int32_t dim_level = 11;
  std::int32_t wave_phase = 0;
  std::uint32_t music_track = 0;
  std::uint32_t queued_track = 0;
  bool queued_track_loop = false;
  std::int32_t track_volume = 255;
  std::int32_t sound_repeat_count = 0;
  std::int32_t backlog_position = 0;
  bool force_skip = false;
  bool click_finishes_page = true;
  bool read_at_once = true;
  /// The current message is written without per-character and line-end waits: set for a message
  /// read before while read_at_once is on, and while the backlog replays text.
  bool no_char_delay = false;
  bool save_point_pending = false;
  bool transitions = true;
  bool background_effects = true;
  bool all_text_read = false;
  bool auto_mode = false;
  bool click = false;
  bool cancel = false;
  bool skip = false;
  bool up = false;
  bool down = false;
  bool pointer_moved = false;
  bool window_hidden = false;
  bool in_click_wait = false;
  bool in_ending = false;
  bool read_before = false;
  bool text_shown = false;
  bool tint_request = false;
  bool tint = false;
  bool music_loop = false;
  bool music_fade_running = false;
  bool music_fade_in = false;  ///< direction of the music fade: true in, false out
  bool sound_repeat_forever = false;
  std::uint8_t bg_type = 2;
  WaitKind wait_kind = WaitKind::NONE;

  TextPage& page() { return pages[current_page == 1 ? 1 : 0]; }
  const TextPage& page() const { return pages[current_page == 1 ? 1 : 0]; }
  HostServices& services() { return *host; }
};

/// The save point of a new game: scenario 0, block 1, no background, characters or music.
ScenePoint fresh_scene_point();

/// Where the running scene stands: the loaded block, the script position within it, the
/// background, characters and music.
ScenePoint live_scene_point(const EngineState& state);

}  // namespace kovra
