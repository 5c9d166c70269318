/*
 * Implements most of the slots the host calls through the descriptor, as a thin layer over the
 * runtime. Creation parses the options, builds the runtime and remembers the start values;
 * starting replays them as commands before the engine runs; each tick then drives the runtime and
 * turns its status into events. The mute flag lives in the instance and is mirrored into the
 * runtime, since audio rendering reads the instance's copy. Slots catch exceptions and answer with
 * a failure code or an empty result, so none crosses into the host.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "plugin/game_texts.h"
#include "plugin/options.h"
#include "plugin/plugin_instance.h"
#include "plugin/probe.h"

namespace kovra {

namespace {

constexpr std::string_view NOTICE_NO_EARLIER_CHOICE = R"({"message":"No earlier choice is available here."})";

// The host's log function behind the runtime's bridge, holding the callbacks copy.
HostLogBridge host_log(std::shared_ptr<const HostCallbacks> callbacks) {
  // The bridge owns a share of the callbacks, so it can outlive the instance that was created with
  // them.
  return [callbacks = std::move(callbacks)](std::uint8_t level, std::string_view line) {
    if (callbacks->log == nullptr) return;
    // A NUL inside the line becomes a blank rather than cutting the line short.
    const CString text(line);
    callbacks->log(callbacks->user_data, host_log_level(level), ENGINE_TAG, text.c_str());
  };
}

}  // namespace

std::int32_t host_log_level(std::uint8_t level) {
  return level == 0 ? KOVRA_LOG_INFO : level == 1 ? KOVRA_LOG_WARNING : KOVRA_LOG_ERROR;
}

void emit_event(const PluginInstance& instance, const char* name, std::string_view payload) {
  if (!instance.callbacks || instance.callbacks->event == nullptr) return;
  // The payload need not end in a NUL, so a terminated copy is made. It lives only until the
  // callback returns; a host that keeps the text must copy it.
  const CString copy(payload);
  instance.callbacks->event(instance.callbacks->user_data, name, copy.c_str());
}

void notice_no_earlier_choice(const PluginInstance& instance) {
  emit_event(instance, KOVRA_EVENT_NOTICE, NOTICE_NO_EARLIER_CHOICE);
}

void instance_mute(PluginInstance& instance, std::int32_t argument) {
  // The toggle is resolved here and the runtime is sent a plain 0 or 1, so its state follows the
  // instance's instead of flipping on its own. -1 toggles, 0 unmutes and 5 mutes.
  const bool muted = argument < 0 ? !instance.muted.load() : argument != 0;
  instance.muted.store(muted);
  (void)apply_host_command(instance.runtime.get(), KOVRA_COMMAND_MUTE, muted ? 1 : 0);
}

PluginInstance* create_instance_with(const QVKovraConfig* config, const HostCallbacks* callbacks,
                                     EngineRunner runner) {
  if (config == nullptr) {
    set_thread_error("Missing QVKovraConfig.");
    return nullptr;
  }
  std::shared_ptr<const HostCallbacks> copy;
  // The host's struct is copied, so it need not outlive this call. The copy is shared with the log
  // bridge below and moved into the instance only at the end.
  if (callbacks != nullptr) copy = std::make_shared<const HostCallbacks>(*callbacks);
  const ParsedOptions options = parse_options(config->options_json);
  RuntimeConfig rc;
  rc.game_root = config->game_root;
  rc.save_root = config->save_root;
  rc.cache_root = config->cache_root;
  rc.game = game_number_from_id(config->game_id);
  // A rate of zero or less means 48000, and a negative frame limit becomes 0.
  rc.sample_rate = config->sample_rate > 0 ? config->sample_rate : 48000;
  rc.fps_limit = config->fps_limit > 0 ? config->fps_limit : 0;
  rc.flags = options.flags;
  rc.start_scn = options.start_scn;
  rc.seed = options.seed;
  std::unique_ptr<EngineRuntime> runtime =
      create_runtime(&rc, copy ? host_log(copy) : HostLogBridge(), std::move(runner));
  if (!runtime) return nullptr;
  // Applied only when the options named it; otherwise the runtime keeps its own setting.
  if (options.text_layout_tracking) (void)set_text_layout_tracking(runtime.get(), *options.text_layout_tracking);
  auto instance = std::make_unique<PluginInstance>();
  instance->auto_speed = options.auto_speed;
  instance->music_volume = options.music_volume;
  instance->sound_volume = options.sound_volume;
  instance->runtime = std::move(runtime);
  instance->callbacks = std::move(copy);
  instance->fps_limit = config->fps_limit;
  // Only the instance's flag is set here; the runtime learns of it when slot_start_instance sends
  // the mute command.
  instance->muted.store(config->start_muted != 0);
  // From here on the host owns the instance and gives it back through slot_destroy_instance, which
  // deletes it.
  return instance.release();
}

PluginInstance* slot_create_instance(const QVKovraConfig* config, const HostCallbacks* callbacks) {
  try {
    return create_instance_with(config, callbacks, {});
  } catch (...) {
    return nullptr;
  }
}

std::int32_t slot_start_instance(PluginInstance* instance) {
  if (instance == nullptr) return KOVRA_FAILED;
  try {
    EngineRuntime* rt = instance->runtime.get();
    // The remembered options go in as host commands; their results do not matter.
    if (instance->fps_limit > 0) (void)apply_host_command(rt, KOVRA_COMMAND_FPS_LIMIT, instance->fps_limit);
    if (instance->auto_speed) (void)apply_host_command(rt, KOVRA_COMMAND_AUTO_SPEED, *instance->auto_speed);
    if (instance->music_volume) (void)apply_host_command(rt, KOVRA_COMMAND_MUSIC_VOLUME, *instance->music_volume);
    if (instance->sound_volume) (void)apply_host_command(rt, KOVRA_COMMAND_SOUND_VOLUME, *instance->sound_volume);
    if (instance->muted.load()) (void)apply_host_command(rt, KOVRA_COMMAND_MUTE, 1);
    if (start_engine(*rt) != 0) return KOVRA_FAILED;
    // Set only after a successful start; slot_get_video_info reports it as KOVRA_STATUS_STARTED.
    instance->started = true;
    return KOVRA_OK;
  } catch (...) {
    return KOVRA_FAILED;
  }
}

std::int32_t slot_tick(PluginInstance* instance, double seconds) {
  if (instance == nullptr) return KOVRA_FAILED;
  try {
    const std::int32_t result = run_tick(instance->runtime.get(), seconds);
    RuntimeStatus status;
    if (frame_info(instance->runtime.get(), &status) == 0 && status.screenshot_count != 0) {
      // The exchange remembers the newest count and yields the previous one. If the count goes
      // from 2 to 4 between two ticks, one event is sent, with generation 4; a count that did not
      // grow sends none.
      const std::uint64_t before = instance->last_screenshot_count.exchange(status.screenshot_count);
      if (status.screenshot_count > before) {
        emit_event(*instance, KOVRA_EVENT_SCREENSHOT_READY, fmt::format(R"({{"generation":{}}})", status.screenshot_count));
      }
    }
    // A negative result is a failure, a positive one means the engine is still running, and zero
    // means it has ended.
    if (result != 0) return result < 0 ? KOVRA_FAILED : KOVRA_TICK_RUNNING;
    // Later ticks also report the end, but the exchange lets the exit request go out only once.
    if (!instance->exit_requested.exchange(true)) emit_event(*instance, KOVRA_EVENT_REQUEST_EXIT, "{}");
    return KOVRA_TICK_ENDED;
  } catch (...) {
    return KOVRA_FAILED;
  }
}

std::int32_t slot_flush_instance(PluginInstance* instance) {
  if (instance == nullptr) return KOVRA_FAILED;
  try {
    return flush_runtime(*instance->runtime);
  } catch (...) {
    return KOVRA_FAILED;
  }
}

void slot_stop_instance(PluginInstance* instance) {
  if (instance == nullptr) return;
  try {
    stop_runtime(*instance->runtime);
  } catch (...) {
  }
}

void slot_destroy_instance(PluginInstance* instance) {
  if (instance == nullptr) return;
  try {
    destroy_runtime(std::move(instance->runtime));
  } catch (...) {
  }
  // Outside the try block, so the handle is freed even when taking the runtime down throws.
  delete instance;
}

std::int32_t slot_get_frame(PluginInstance* instance, FrameView* view) {
  if (instance == nullptr || view == nullptr) return KOVRA_NOTHING;
  try {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    // The view handed out points at the runtime's own pixels; nothing is copied, so the host must
    // not free them.
    const std::uint8_t* pixels = frame_pixels(instance->runtime.get(), &width, &height, &stride);
    if (pixels == nullptr || width <= 0 || height <= 0) return KOVRA_NOTHING;
    RuntimeStatus status;
    (void)frame_info(instance->runtime.get(), &status);
    *view = FrameView{pixels, width, height, stride, KOVRA_FRAME_RGBA8, status.frame_generation, {0, 0}};
    return KOVRA_COPIED;
  } catch (...) {
    return KOVRA_NOTHING;
  }
}

void slot_render_audio(PluginInstance* instance, std::int16_t* out, std::uint64_t, std::int32_t frames) {
  // Without a buffer or a positive frame count there is nothing to fill, and the casts to size_t
  // below rely on frames being positive.
  if (out == nullptr || frames <= 0) return;
  try {
    (void)pull_audio(instance == nullptr ? nullptr : instance->runtime.get(), out, frames);
    // The player runs on while the output is silenced.
    if (instance != nullptr && (instance->audio_suspended.load() || instance->muted.load())) {
      // Each frame holds two samples, so 480 frames clear 960 values.
      std::fill(out, out + static_cast<std::size_t>(frames) * 2, std::int16_t{0});
    }
  } catch (...) {
    // pull_audio may have written part of the buffer before it threw, so the whole of it is
    // silenced.
    std::fill(out, out + static_cast<std::size_t>(frames) * 2, std::int16_t{0});
  }
}

std::int32_t slot_send_command(PluginInstance* instance, std::int32_t code, std::int32_t argument) {
  if (instance == nullptr) return KOVRA_FAILED;
  try {
    // Both mute codes go through the instance, because slot_render_audio checks the instance's
    // flag; sending them straight to the runtime would leave that flag stale.
    if (code == KOVRA_COMMAND_MUTE_ALT || code == KOVRA_COMMAND_MUTE) {
      instance_mute(*instance, argument);
      return KOVRA_OK;
    }
    const std::int32_t result = apply_host_command(instance->runtime.get(), code, argument);
    // A failed step back to an earlier choice is also shown to the player's side as a notice.
    // Other commands hand back the runtime's result unchanged, negative values included.
    if (code == KOVRA_COMMAND_PREVIOUS_CHOICE && result < 0) {
      notice_no_earlier_choice(*instance);
      return KOVRA_FAILED;
    }
    return result;
  } catch (...) {
    return KOVRA_FAILED;
  }
}

std::int32_t slot_set_fps_limit(PluginInstance* instance, std::int32_t, std::int32_t, std::int32_t fps) {
  if (instance == nullptr) return KOVRA_FAILED;
  // A negative limit changes nothing and still counts as success; 0 is passed on to the runtime.
  if (fps < 0) return KOVRA_OK;
  try {
    (void)apply_host_command(instance->runtime.get(), KOVRA_COMMAND_FPS_LIMIT, fps);
    return KOVRA_OK;
  } catch (...) {
    return KOVRA_FAILED;
  }
}

std::int32_t slot_copy_page_text(PluginInstance* instance, std::uint64_t* serial, char* second,
                                 std::uint64_t second_capacity, char* out, std::uint64_t capacity) {
  if (instance == nullptr) return KOVRA_NOTHING;
  // Emptied before anything below can return, so the caller never reads stale text from it; this
  // slot puts no other text there.
  if (second != nullptr && second_capacity != 0) second[0] = '\0';
  try {
    EngineRuntime& rt = *instance->runtime;
    // Held until the return, so the serial and the page text belong together.
    PoisonMutex::Guard state = rt.state_lock.lock();
    if (rt.text_serial == 0) return KOVRA_NOTHING;
    // Written before the copy is tried: a caller whose buffer is too small still learns the serial
    // along with the -2.
    if (serial != nullptr) *serial = rt.text_serial;
    return copy_text_out(rt.latched_page_text, out, capacity);
  } catch (...) {
    return KOVRA_FAILED;
  }
}

void slot_get_video_info(PluginInstance* instance, StatusInfo* info) {
  if (instance == nullptr || info == nullptr) return;
  try {
    RuntimeStatus s;
    (void)frame_info(instance->runtime.get(), &s);
    // Built completely in a local and assigned at the end, so an exception leaves the caller's
    // struct as it was.
    StatusInfo out{};
    out.size = KOVRA_STATUS_INFO_SIZE;
    out.running = static_cast<std::int32_t>(s.running);
    out.paused = static_cast<std::int32_t>(s.paused);
    // The started bit comes from the instance; the other state fields come from the runtime's
    // status.
    out.flags = instance->started ? KOVRA_STATUS_STARTED : 0u;
    out.width = s.width;
    out.height = s.height;
    out.auto_mode = static_cast<std::int32_t>(s.auto_mode);
    out.skip_mode = static_cast<std::int32_t>(s.skip_mode);
    out.engine_step = s.engine_step;
    *info = out;
  } catch (...) {
  }
}

std::int32_t slot_copy_state_json(PluginInstance* instance, char* out, std::uint64_t capacity) {
  if (instance == nullptr) return KOVRA_FAILED;
  try {
    return copy_state_document(*instance->runtime, out, static_cast<std::size_t>(capacity));
  } catch (...) {
    return KOVRA_FAILED;
  }
}

std::int32_t slot_copy_screenshot(PluginInstance* instance, std::uint8_t* out, std::uint64_t capacity,
                                  std::int32_t* width, std::int32_t* height) {
  if (instance == nullptr) return KOVRA_NOTHING;
  try {
    EngineRuntime& rt = *instance->runtime;
    // Keeps size, generation and pixels from changing between the checks and the copy.
    PoisonMutex::Guard state = rt.state_lock.lock();
    // The size is reported before any check, so a caller can pass a null buffer first and allocate
    // from the answer: 1280 by 720 needs 1280 * 720 * 4 = 3686400 bytes.
    if (width != nullptr) *width = rt.frame_width;
    if (height != nullptr) *height = rt.frame_height;
    if (rt.frame_generation == 0 || rt.frame_rgba.empty()) return KOVRA_NOTHING;
    // Negative dimensions count as 0, and the product is formed in 64 bits, because a 32-bit one
    // could overflow.
    const std::uint64_t needed = static_cast<std::uint64_t>(std::max(rt.frame_width, 0)) *
                                 static_cast<std::uint64_t>(std::max(rt.frame_height, 0)) * 4;
    // The last condition compares against the stored pixels, so the copy cannot read past their
    // end when the dimensions claim more.
    if (out == nullptr || capacity < needed || needed > rt.frame_rgba.size()) return KOVRA_BUFFER_TOO_SMALL;
    std::memcpy(out, rt.frame_rgba.data(), needed);
    return KOVRA_COPIED;
  } catch (...) {
    return KOVRA_FAILED;
  }
}

const char* slot_last_error(PluginInstance* instance) {
  try {
    return last_error_text(instance == nullptr ? nullptr : instance->runtime.get());
  } catch (...) {
    return "";
  }
}

std::int32_t slot_set_option(PluginInstance* instance, const char* key, const char* value) {
  if (instance == nullptr || key == nullptr) return KOVRA_FAILED;
  try {
    const std::string_view k = key;
    if (k.empty() || !is_valid_utf8(k)) return KOVRA_FAILED;
    // A null or malformed value becomes empty text, which the word parsers below refuse, so it
    // ends as a failure and changes no setting.
    const std::string_view v = value != nullptr && is_valid_utf8(value) ? std::string_view(value) : std::string_view();
    EngineRuntime* rt = instance->runtime.get();
    // Sends the command only for a value that parsed; the caller then gets the command's own
    // result.
    auto with = [&](std::optional<std::int32_t> parsed, std::int32_t code) {
      return parsed ? apply_host_command(rt, code, *parsed) : KOVRA_FAILED;
    };
    if (k == "auto_speed" || k == "kovra.auto_speed") return with(parse_auto_speed(v), KOVRA_COMMAND_AUTO_SPEED);
    if (k == "music_volume" || k == "kovra.music_volume") return with(parse_volume(v), KOVRA_COMMAND_MUSIC_VOLUME);
    if (k == "sound_volume" || k == "kovra.sound_volume") return with(parse_volume(v), KOVRA_COMMAND_SOUND_VOLUME);
    if (k == "mute_audio") {
      const std::optional<bool> on = parse_bool_word(v);
      if (!on) return KOVRA_FAILED;
      // The instance's flag and the runtime are both updated, as in instance_mute, but the word
      // gives the state outright and there is no toggle.
      instance->muted.store(*on);
      (void)apply_host_command(rt, KOVRA_COMMAND_MUTE, *on ? 1 : 0);
      return KOVRA_OK;
    }
    if (k == "text_layout_tracking") {
      const std::optional<bool> on = parse_bool_word(v);
      return on ? set_text_layout_tracking(rt, *on) : -1;
    }
    if (k == "master_volume") return KOVRA_OK;
    return KOVRA_FAILED;
  } catch (...) {
    return KOVRA_FAILED;
  }
}

std::int32_t slot_probe_game_dir(const char* game_root, const void*, char* out, std::uint64_t capacity) {
  try {
    // Like slot_describe_save, this needs no handle, so the host can call it before any instance
    // exists.
    return probe_game_dir(game_root, out, capacity);
  } catch (...) {
    return KOVRA_PROBE_NO_GAME;
  }
}

std::int32_t slot_describe_save(const std::uint8_t* data, std::uint64_t length, const char* metadata,
                                char* out, std::uint64_t capacity) {
  try {
    return describe_save(data, length, metadata, out, capacity);
  } catch (...) {
    return KOVRA_NOTHING;
  }
}

std::int32_t copy_text_layout_export(PluginInstance* instance, std::uint64_t* sequence, char* buffer,
                                     std::uint64_t capacity) {
  if (instance == nullptr) return KOVRA_FAILED;
  try {
    return copy_text_layout(instance->runtime->layout->store, sequence, buffer, static_cast<std::size_t>(capacity));
  } catch (...) {
    return KOVRA_FAILED;
  }
}

const PluginDescriptor& plugin_descriptor() {
  // The initialisers are positional and must follow the member order of PluginDescriptor. Several
  // slots share one signature, such as slot_start_instance and slot_flush_instance, so swapping
  // them would still compile and the host would call the wrong one. The null and zero groups keep
  // the places of members without a slot here. Being a local static, the table is built once and
  // stays valid for the references handed out.
  static const PluginDescriptor descriptor = {
      KOVRA_DESCRIPTOR_VERSION,
      KOVRA_ENGINE_ID,
      KOVRA_BUILD_TAG,
      1,
      1,
      slot_probe_game_dir,
      slot_describe_save,
      slot_create_instance,
      slot_start_instance,
      slot_tick,
      slot_lifecycle_event,
      slot_flush_instance,
      slot_stop_instance,
      slot_destroy_instance,
      slot_get_frame,
      {nullptr, nullptr, nullptr},
      slot_render_audio,
      slot_input_event,
      slot_text_input,
      slot_release_input,
      slot_send_command,
      slot_set_fps_limit,
      {nullptr, nullptr, nullptr, nullptr},
      slot_copy_page_text,
      slot_get_video_info,
      slot_copy_state_json,
      slot_copy_screenshot,
      slot_last_error,
      slot_set_option,
      {0, 0},
  };
  return descriptor;
}

}  // namespace kovra
