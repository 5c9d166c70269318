#pragma once
// The host-side object behind one plugin instance: its settings, the published frame, texts and
// counters that the slots read, and the engine thread it runs. Everything but the audio handle, the
// host's C error text, the audio scratch and the active touch lives behind state_lock, which the
// engine thread never takes; the engine is reached only through the mailbox.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/bgm_shared.h"
#include "core/engine/host_services.h"
#include "plugin/c_string.h"
#include "plugin/engine_thread.h"
#include "plugin/mailbox.h"
#include "plugin/save_files.h"

namespace kovra {

/// What create_instance accepted from the host. The texts are borrowed for the call only.
struct RuntimeConfig {
  const char* game_root = nullptr;
  const char* save_root = nullptr;
  const char* cache_root = nullptr;
  std::uint32_t game = 0;  ///< 1..3, anything else: detect
  std::int32_t sample_rate = 48000;
  std::int32_t fps_limit = 0;
  std::uint32_t flags = 0;  ///< bit 0 no effects, 1 no background effects, 2 no click-finishes-page,
                            ///< 3 demo (auto mode), 4 all text counts as read
  std::int32_t start_scn = -1;
  std::uint64_t seed = 0;
};

inline constexpr std::uint32_t FLAG_NO_EFFECTS = 1u << 0;
inline constexpr std::uint32_t FLAG_NO_BACKGROUND_EFFECTS = 1u << 1;
inline constexpr std::uint32_t FLAG_NO_CLICK_FINISHES_PAGE = 1u << 2;
inline constexpr std::uint32_t FLAG_DEMO = 1u << 3;
inline constexpr std::uint32_t FLAG_ALL_TEXT_READ = 1u << 4;

inline constexpr std::uint64_t DEFAULT_SEED = 0x474F5352;

/// Receives the final snapshot of a run and whether a fault ended it (run_engine's fault handler).
using EngineEndHandler = std::function<void(StateSnapshot snapshot, bool faulted)>;

/// How the engine thread runs a game until it ends: run_engine (default_engine_runner), or a
/// stand-in given by tests. Returns the engine's error text, none after a normal end.
using EngineRunner = std::function<std::optional<std::string>(
    GameKind, const EngineStartup&, HostServices&, std::shared_ptr<StepProgress>, const EngineEndHandler&)>;

/// The runner over run_engine, its outcome turned into the engine's error text.
EngineRunner default_engine_runner();

/// The active touch: where it started.
struct TouchStart {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct EngineRuntime {
  std::shared_ptr<LayoutShare> layout;
  EngineRunner runner;

  /// Guards every field up to last_wait_kind. A poisoned state lock is used as if it were not.
  PoisonMutex state_lock;
  std::string game_root;
  std::string save_root;
  std::optional<std::string> cache_root;
  std::uint64_t seed = 0;
  std::int32_t sample_rate = 0;
  std::int32_t start_scn = -1;
  bool effects = true;
  bool background_effects = true;
  bool click_finishes_page = true;
  bool demo = false;
  bool all_text_read = false;
  std::filesystem::path data_dir;
  std::vector<std::filesystem::path> music_roots;
  std::vector<EngineInput> input_queue;
  std::vector<std::uint8_t> frame_rgba;
  std::uint64_t frame_generation = 0;
  std::int32_t frame_width = 0;
  std::int32_t frame_height = 0;
  std::vector<CommandCopy> command_list;
  std::string page_text;
  std::string latched_page_text;
  std::uint64_t text_serial = 0;
  std::vector<SaveFileEntry> save_files;
  std::optional<std::string> error_text;
  std::optional<std::chrono::steady_clock::time_point> last_frame_copy;
  WaitRecord wait_record;
  std::shared_ptr<EngineMailbox> mailbox;
  std::optional<NamedThread> engine_thread;
  std::shared_ptr<BgmShared> player_shared;
  double step_accumulator = 0.0;
  std::uint32_t music_volume = 1000;
  std::uint32_t sound_volume = 1000;
  std::uint64_t engine_step = 0;
  std::uint64_t latch_mark = 0;
  std::uint64_t wait_start_step = 0;
  std::uint64_t last_auto_click_step = 0;
  std::uint64_t save_generation = 0;
  std::uint64_t last_save_refresh_step = 0;
  std::uint64_t screenshot_count = 0;
  std::uint32_t frame_multiplier = 1;
  std::uint32_t auto_speed = 100;
  std::int32_t fps_limit = 0;
  bool has_music = false;
  bool paused = false;
  bool skip_held = false;
  bool auto_mode = false;
  bool muted = false;
  bool exited = false;
  bool started = false;
  bool hung = false;
  GameKind game_kind = GameKind::MIRELO;
  std::uint8_t last_wait_kind = 255;

  PoisonMutex audio_lock;
  std::shared_ptr<BgmShared> audio_shared;  ///< guarded by audio_lock

  PoisonMutex error_c_lock;
  CString last_error_c;  ///< guarded by error_c_lock

  PoisonMutex scratch_lock;
  std::vector<float> audio_scratch;  ///< guarded by scratch_lock

  PoisonMutex touch_lock;
  std::optional<TouchStart> touch;  ///< guarded by touch_lock
};

/// The roots a document path of this runtime is shown against.
PathRoots runtime_path_roots(const EngineRuntime& runtime);

/// A new runtime, or none with the reason as the calling thread's error text (set_thread_error).
/// An empty runner means run_engine. log_bridge may be empty (no host log function).
std::unique_ptr<EngineRuntime> create_runtime(const RuntimeConfig* config, HostLogBridge log_bridge,
                                              EngineRunner runner = {});

/// Creates the music player and starts the engine thread, then waits up to 20 s for its first
/// frame. 0 started (also when an engine was started before), -1 failed (reason in last_error_c).
std::int32_t start_engine(EngineRuntime& runtime);

/// Sets stop, queues leave and waits up to 5 s for the engine thread, then detaches it. The caller
/// holds state_lock.
void stop_engine(EngineRuntime& runtime);

/// Writes the log file, then stops the engine and lets go of the audio.
void stop_runtime(EngineRuntime& runtime);

/// Stops the engine and frees the runtime; the mailbox lives on with a detached engine thread.
void destroy_runtime(std::unique_ptr<EngineRuntime> runtime);

void set_paused(EngineRuntime& runtime, bool paused);

/// Ends the active touch, drops queued input and the batches the engine has not taken, clears
/// skip_held.
void release_all_input(EngineRuntime& runtime);

/// The runtime's error text, else the log ring's last error line. The caller holds state_lock.
std::string status_text(EngineRuntime& runtime);

/// Never null. With no runtime, the calling thread's creation error; otherwise last_error_c after
/// replacing it by a non-empty status text. Valid until last_error_c is next replaced.
const char* last_error_text(EngineRuntime* runtime);

/// Writes the log file (after syncing the listed save files). 0; -1 after a fault.
std::int32_t flush_runtime(EngineRuntime& runtime);

/// The state document as compact JSON into buffer: 1 copied with a NUL, -2 no buffer or too small,
/// -1 fault. May wait up to 200 ms for the engine.
std::int32_t copy_state_document(EngineRuntime& runtime, char* buffer, std::size_t capacity);

/// The fault path of every runtime operation: "Vusk runtime fault: {message}" logged at level 2 and
/// kept as error_text and last_error_c. The caller holds state_lock.
void runtime_fault(EngineRuntime& runtime, std::string_view message) noexcept;

/// Runs body (which returns an i32) under the fault path: a fault gives -1. The caller holds
/// state_lock.
template <typename Body>
std::int32_t guarded(EngineRuntime& runtime, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    runtime_fault(runtime, panic_message(std::current_exception()));
    return -1;
  }
}

/// Sets last_error_c under error_c_lock.
void set_last_error_c(EngineRuntime& runtime, std::string_view text);

// Ticks (tick.cpp).

/// One host tick of the given seconds: 1 running, 0 the engine ended normally, -1 failed.
std::int32_t run_tick(EngineRuntime* runtime, double seconds);

// Frame publication and the audio pull (frame_publish.cpp).

/// What the status slots report.
struct RuntimeStatus {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t game = 0;
  std::uint32_t running = 0;
  std::uint32_t paused = 0;
  std::uint32_t skip_mode = 0;
  std::uint32_t auto_mode = 0;
  std::uint32_t skip_held = 0;
  std::uint32_t muted = 0;
  std::int32_t fps = 60;
  std::uint32_t wait_kind = 0;
  std::int32_t scn = 0;
  std::int32_t blk = 0;
  std::int32_t music_track = 0;
  std::uint32_t has_music = 0;
  std::uint64_t engine_step = 0;
  std::uint64_t frame_generation = 0;
  std::uint64_t save_generation = 0;
  std::uint64_t screenshot_count = 0;
  std::uint64_t text_serial = 0;
  std::uint64_t frames_played = 0;
  std::uint64_t warning_count = 0;
  std::uint64_t error_count = 0;
};

/// Moves the engine's frame, wait record, command list, page text and end into the runtime. The
/// caller holds state_lock. A poisoned mailbox lock is a fault.
void publish_frame(EngineRuntime& runtime, bool first);

/// How the engine thread ended, as publish_frame finds it in the mailbox.
struct EngineEnd {
  std::optional<std::string> error;
  bool exited = false;
};

/// publish_frame in two halves, for a caller that already holds the mailbox lock: the first
/// under that lock, the second after it was released.
EngineEnd take_published(EngineRuntime& runtime, EngineMailbox& mailbox, bool first);
void finish_publication(EngineRuntime& runtime, EngineEnd end, bool first);

/// frame_rgba, or null when it is empty; writes width, height and stride where given.
const std::uint8_t* frame_pixels(EngineRuntime* runtime, std::int32_t* width, std::int32_t* height,
                                 std::int32_t* stride);

/// 0 filled; -1 no runtime, no record or a fault.
std::int32_t frame_info(EngineRuntime* runtime, RuntimeStatus* status);

/// Mixes frames stereo frames into buffer as 16-bit samples (silence without a player). Returns
/// frames; 0 for a null buffer or frames below 1. Never takes state_lock.
std::int32_t pull_audio(EngineRuntime* runtime, std::int16_t* buffer, std::int32_t frames);

/// On: the engine publishes layouts and the last one built is published now; off: the store is
/// emptied. 0; -1 no runtime or a fault.
std::int32_t set_text_layout_tracking(EngineRuntime* runtime, bool on);

// Host commands and input (host_commands.cpp, runtime_input.cpp).

/// The host command table: queues an input or changes a setting. 0, or -1 for an unknown code, a
/// bad choice, no enabled "before", no runtime or a fault.
std::int32_t apply_host_command(EngineRuntime* runtime, std::int32_t code, std::int32_t argument);

/// The keys every key-like host input is turned into first.
enum EngineKey : std::int32_t {
  KEY_OK = 1,
  KEY_CANCEL = 2,
  KEY_UP = 3,
  KEY_DOWN = 4,
  KEY_TOGGLE_WINDOW = 5,
  KEY_SKIP_TO_CHOICE = 6,
  KEY_FORCE_SKIP = 7,
  KEY_SKIP_HELD = 8,  ///< sets skip_held while pressed, queues nothing
  KEY_CHOICE_1 = 11,  ///< choices 1..9 are keys 11..19
  KEY_CHOICE_9 = 19,
};

/// An EngineKey pressed or released; other numbers do nothing.
void key_input(EngineRuntime* runtime, std::int32_t key, bool pressed);

enum class PointerAction : std::int32_t { MOVE = 0, PRESS = 1, RELEASE = 2, LEAVE = 3, WHEEL = 4 };
inline constexpr std::uint32_t BUTTON_FLAG_CLICK = 1;
inline constexpr std::uint32_t BUTTON_FLAG_CANCEL = 2;
inline constexpr std::uint32_t BUTTON_FLAG_TOGGLE = 4;

void pointer_action(EngineRuntime* runtime, std::int32_t action, std::int32_t x, std::int32_t y,
                    std::uint32_t flags);

enum TouchPhase : std::int32_t { TOUCH_PHASE_DOWN = 0, TOUCH_PHASE_MOVE = 1, TOUCH_PHASE_UP = 2, TOUCH_PHASE_CANCEL = 3 };

/// phase: a TouchPhase.
void touch_input(EngineRuntime* runtime, std::int32_t phase, std::int32_t x, std::int32_t y);

// The log file (log_file.cpp).

inline constexpr const char* LOG_FILE_NAME = "kovra_log.log";

/// Refreshes the save list, syncs every listed save file, then writes the ring's lines to
/// "kovra_log.log" in the cache root. Ignores every failure. The caller holds state_lock.
void write_log_file(EngineRuntime& runtime);

}  // namespace kovra
