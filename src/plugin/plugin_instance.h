#pragma once
// The handle the host holds for one engine instance, and the slot functions of the plugin
// descriptor. Every slot accepts a null handle and lets no fault out.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "kovra/kovra_plugin.h"
#include "plugin/runtime.h"

/// The instance behind the host's handle.
struct QVKovraInstance {
  std::optional<std::int32_t> auto_speed;    ///< from the options, replayed at start
  std::optional<std::int32_t> music_volume;  ///< per mille, replayed at start
  std::optional<std::int32_t> sound_volume;  ///< per mille, replayed at start
  std::unique_ptr<kovra::EngineRuntime> runtime;
  /// The host's callbacks, copied at create; shared with the runtime's log bridge, so that a line
  /// of a detached engine thread never reads a freed copy.
  std::shared_ptr<const HostCallbacks> callbacks;
  std::atomic<std::uint64_t> last_screenshot_count{0};
  std::int32_t fps_limit = 0;
  std::mutex axis_lock;
  bool axis_up = false;  // these four guarded by axis_lock
  bool axis_down = false;
  bool axis_trigger = false;
  bool axis_skip = false;
  std::mutex wheel_lock;
  float wheel_accumulator = 0.0f;  ///< guarded by wheel_lock
  std::atomic<std::uint32_t> buttons{0};
  std::mutex pointer_lock;
  bool has_position = false;  ///< these three guarded by pointer_lock
  float pointer_x = 0.0f;
  float pointer_y = 0.0f;
  std::atomic<bool> muted{false};
  std::atomic<bool> audio_suspended{false};
  bool started = false;
  std::atomic<bool> exit_requested{false};
};

namespace kovra {

using PluginInstance = QVKovraInstance;

/// The static descriptor.
const PluginDescriptor& plugin_descriptor();

/// Sends an event to the host: the payload copied with NULs made blanks. Nothing without an event
/// function.
void emit_event(const PluginInstance& instance, const char* name, std::string_view payload);

/// The host's level for a library level: 0 -> 1, 1 -> 2, 2 and above -> 3.
std::int32_t host_log_level(std::uint8_t level);

/// create_instance with an engine runner other than run_engine (tests); the slot passes none.
PluginInstance* create_instance_with(const QVKovraConfig* config, const HostCallbacks* callbacks,
                                     EngineRunner runner);

// Slots (plugin_slots.cpp, instance_input.cpp).
PluginInstance* slot_create_instance(const QVKovraConfig* config, const HostCallbacks* callbacks);
std::int32_t slot_start_instance(PluginInstance* instance);
std::int32_t slot_tick(PluginInstance* instance, double seconds);
void slot_lifecycle_event(PluginInstance* instance, std::uint32_t event);
std::int32_t slot_flush_instance(PluginInstance* instance);
void slot_stop_instance(PluginInstance* instance);
void slot_destroy_instance(PluginInstance* instance);
std::int32_t slot_get_frame(PluginInstance* instance, FrameView* view);
void slot_render_audio(PluginInstance* instance, std::int16_t* out, std::uint64_t unused, std::int32_t frames);
void slot_input_event(PluginInstance* instance, const InputEvent* event);
void slot_text_input(PluginInstance* instance, const char* text);
void slot_release_input(PluginInstance* instance);
std::int32_t slot_send_command(PluginInstance* instance, std::int32_t code, std::int32_t argument);
std::int32_t slot_set_fps_limit(PluginInstance* instance, std::int32_t unused1, std::int32_t unused2,
                                std::int32_t fps);
std::int32_t slot_copy_page_text(PluginInstance* instance, std::uint64_t* serial, char* second,
                                 std::uint64_t second_capacity, char* out, std::uint64_t capacity);
void slot_get_video_info(PluginInstance* instance, StatusInfo* info);
std::int32_t slot_copy_state_json(PluginInstance* instance, char* out, std::uint64_t capacity);
std::int32_t slot_copy_screenshot(PluginInstance* instance, std::uint8_t* out, std::uint64_t capacity,
                                  std::int32_t* width, std::int32_t* height);
const char* slot_last_error(PluginInstance* instance);
std::int32_t slot_set_option(PluginInstance* instance, const char* key, const char* value);
std::int32_t slot_probe_game_dir(const char* game_root, const void* unused, char* out, std::uint64_t capacity);
std::int32_t slot_describe_save(const std::uint8_t* data, std::uint64_t length, const char* metadata,
                                char* out, std::uint64_t capacity);

/// The text-layout export: copy_text_layout of the instance's store, -1 for a null handle.
std::int32_t copy_text_layout_export(PluginInstance* instance, std::uint64_t* sequence, char* buffer,
                                     std::uint64_t capacity);

/// The mute command at the instance: toggles (negative) or sets the instance's flag and mirrors it
/// into the runtime with command 14.
void instance_mute(PluginInstance& instance, std::int32_t argument);

/// Sends "notice" when command 12 (previous choice) failed.
void notice_no_earlier_choice(const PluginInstance& instance);

}  // namespace kovra
