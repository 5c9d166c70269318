// A plugin written from the public header alone, for testing a host against sound that comes late.
// Its game starts its one music track on the first tick, and the first pulls after that find no
// music yet, as a real decoder's first hand-off comes a moment after the start: they give silence,
// consume nothing and leave "audio_frames" where it was. From then on every pull finds music. The
// music counts its frames: the track's frame N holds 1 + N % 30000 on both channels, so that a
// pull of silence, a gap or a frame twice in a recording shows. No picture, no page text. As it
// loads, it starts a thread of its own (see interrupts_blocked_at_load).

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "kovra/kovra_plugin.h"

struct QVKovraInstance {
  std::uint64_t steps = 0;
  std::int32_t track = 0;
  int empty_pulls_left = 0;
  std::uint64_t music_frames = 0;
};

namespace {

constexpr int EMPTY_PULLS_AFTER_START = 2;

// A thread started as the library loads, as some libraries do, that stays for good: it starts with
// the signal mask of the thread that loads the library, and tells whether the interrupts that a
// host takes itself (Ctrl-C, SIGTERM, SIGHUP) were blocked there. One that reached it unblocked
// would end the process.
const bool interrupts_blocked_at_load = [] {
  std::promise<bool> blocked;
  std::future<bool> told = blocked.get_future();
  std::thread([blocked = std::move(blocked)]() mutable {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    blocked.set_value(sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                      sigismember(&mask, SIGHUP) == 1);
    for (;;) pause();
  }).detach();
  return told.get();
}();

std::int32_t copy_out(const std::string& text, char* out, std::uint64_t capacity) {
  if (out == nullptr || capacity <= text.size()) return KOVRA_BUFFER_TOO_SMALL;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return KOVRA_COPIED;
}

std::int32_t probe_game_dir(const char*, const void*, char* out, std::uint64_t capacity) {
  return copy_out("{\"valid\":false}", out, capacity) == KOVRA_COPIED ? KOVRA_PROBE_NO_GAME : KOVRA_BUFFER_TOO_SMALL;
}

QVKovraInstance* create_instance(const QVKovraConfig* config, const HostCallbacks*) {
  return config == nullptr ? nullptr : new QVKovraInstance();
}

std::int32_t start_instance(QVKovraInstance* instance) { return instance != nullptr ? KOVRA_OK : KOVRA_FAILED; }

std::int32_t tick(QVKovraInstance* instance, double) {
  if (instance == nullptr) return KOVRA_FAILED;
  if (++instance->steps == 1) {
    instance->track = 1;
    instance->empty_pulls_left = EMPTY_PULLS_AFTER_START;
  }
  return KOVRA_TICK_RUNNING;
}

void stop_instance(QVKovraInstance*) {}

void destroy_instance(QVKovraInstance* instance) { delete instance; }

std::int32_t get_frame(QVKovraInstance*, FrameView*) { return KOVRA_NOTHING; }

void render_audio(QVKovraInstance* instance, std::int16_t* out, std::uint64_t, std::int32_t frames) {
  if (out == nullptr || frames <= 0) return;
  const bool music = instance != nullptr && instance->track != 0 && instance->empty_pulls_left == 0;
  if (!music) {
    if (instance != nullptr && instance->empty_pulls_left > 0) --instance->empty_pulls_left;
    std::memset(out, 0, static_cast<std::size_t>(frames) * 2 * sizeof(std::int16_t));
    return;
  }
  for (std::int32_t i = 0; i < frames; ++i) {
    const auto value = static_cast<std::int16_t>(1 + instance->music_frames++ % 30000);
    out[2 * i] = value;
    out[2 * i + 1] = value;
  }
}

void input_event(QVKovraInstance*, const InputEvent*) {}

std::int32_t send_command(QVKovraInstance* instance, std::int32_t, std::int32_t) {
  return instance != nullptr ? KOVRA_OK : KOVRA_FAILED;
}

std::int32_t copy_page_text(QVKovraInstance*, std::uint64_t*, char*, std::uint64_t, char*, std::uint64_t) {
  return KOVRA_NOTHING;
}

void get_video_info(QVKovraInstance* instance, StatusInfo* info) {
  if (info == nullptr) return;
  *info = StatusInfo{};
  info->size = KOVRA_STATUS_INFO_SIZE;
  if (instance == nullptr) return;
  info->running = 1;
  info->flags = KOVRA_STATUS_STARTED;
  info->engine_step = instance->steps;
}

std::int32_t copy_state_json(QVKovraInstance* instance, char* out, std::uint64_t capacity) {
  if (instance == nullptr) return KOVRA_FAILED;
  return copy_out("{\"music_track\":" + std::to_string(instance->track) +
                      ",\"audio_frames\":" + std::to_string(instance->music_frames) +
                      ",\"interrupts_blocked_at_load\":" + (interrupts_blocked_at_load ? "true" : "false") + "}",
                  out, capacity);
}

const char* last_error(QVKovraInstance*) { return ""; }

const PluginDescriptor DESCRIPTOR = [] {
  PluginDescriptor d{};
  d.version = KOVRA_DESCRIPTOR_VERSION;
  d.engine_id = "stand-in";
  d.build_tag = "stand-in";
  d.value_a = 1;
  d.value_b = 1;
  d.probe_game_dir = probe_game_dir;
  d.create_instance = create_instance;
  d.start_instance = start_instance;
  d.tick = tick;
  d.stop_instance = stop_instance;
  d.destroy_instance = destroy_instance;
  d.get_frame = get_frame;
  d.render_audio = render_audio;
  d.input_event = input_event;
  d.send_command = send_command;
  d.copy_page_text = copy_page_text;
  d.get_video_info = get_video_info;
  d.copy_state_json = copy_state_json;
  d.last_error = last_error;
  return d;
}();

}  // namespace

extern "C" {

const PluginDescriptor* qv_android_engine_plugin_v1(void) { return &DESCRIPTOR; }

std::int32_t qv_android_copy_text_layout_v1(QVKovraInstance*, std::uint64_t*, char*, std::uint64_t) {
  return KOVRA_NOTHING;
}
}
