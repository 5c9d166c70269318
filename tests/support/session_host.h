#pragma once
// A host that plays a whole session through the plugin's C slots, as a player would: it ticks one
// frame at a time (or many with the frame multiplier), sends keys, clicks and host commands, and
// waits on what the host sees — the published frame, the latched page text, the text layout, and
// the wait record published with the frame (read from the runtime behind the handle) — never on
// wall time. Every tick is checked: it must never fail, and the engine's log must never hold an
// "engine panic" line.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kovra/kovra_plugin.h"
#include "plugin/plugin_instance.h"

namespace kovra::test {

/// USB HID usages of the keys a session presses.
enum HidKey : std::uint32_t {
  HID_1 = 0x1E,
  HID_RETURN = 0x28,
  HID_DOWN = 0x51,
  HID_UP = 0x52,
};

class SessionHost {
 public:
  SessionHost(const std::filesystem::path& game_root, const std::filesystem::path& save_root, const char* game_id,
              const std::string& options_json = "{}")
      : slots_(plugin_descriptor()),
        game_root_(game_root.string()),
        save_root_(save_root.string()),
        options_(options_json) {
    QVKovraConfig config{};
    config.game_root = game_root_.c_str();
    config.save_root = save_root_.c_str();
    config.game_id = game_id;
    config.options_json = options_.c_str();
    HostCallbacks callbacks{};
    callbacks.user_data = this;
    callbacks.log = [](void* self, std::int32_t, const char*, const char* text) {
      auto* host = static_cast<SessionHost*>(self);
      std::lock_guard<std::mutex> g(host->log_lock_);
      host->log_.emplace_back(text);
    };
    instance_ = slots_.create_instance(&config, &callbacks);
  }
  ~SessionHost() {
    if (instance_ == nullptr) return;
    slots_.stop_instance(instance_);
    slots_.destroy_instance(instance_);
  }
  SessionHost(const SessionHost&) = delete;
  SessionHost& operator=(const SessionHost&) = delete;

  bool start() { return instance_ != nullptr && slots_.start_instance(instance_) == KOVRA_OK; }

  /// One tick of `frames` sixtieths of a second (at most 15 frames are granted a tick).
  void tick(int frames = 1) {
    const std::int32_t r = slots_.tick(instance_, frames / 60.0);
    if (r != KOVRA_TICK_RUNNING) {
      ++failed_ticks_;
      if (failed_ticks_ == 1) ADD_FAILURE() << "tick returned " << r << ": " << slots_.last_error(instance_);
    }
  }

  /// Ticks until `done` holds, at most `max_ticks` ticks of `frames` frames; false when it never held.
  bool tick_until(const std::function<bool()>& done, int max_ticks, int frames = 1) {
    for (int i = 0; i < max_ticks && failed_ticks_ == 0; ++i) {
      if (done()) return true;
      tick(frames);
    }
    return done();
  }

  bool wait_for_kind(WaitKind kind, int max_ticks, int frames = 1) {
    return tick_until([&] { return wait().wait_kind == kind; }, max_ticks, frames);
  }

  /// The wait record of the last published frame.
  WaitRecord wait() {
    EngineRuntime& rt = *instance_->runtime;
    PoisonMutex::Guard g = rt.state_lock.lock();
    return rt.wait_record;
  }

  /// The published frame's pixel at (x, y) as 0xRRGGBB.
  std::uint32_t pixel(int x, int y) {
    FrameView view{};
    if (slots_.get_frame(instance_, &view) != KOVRA_COPIED || x < 0 || y < 0 || x >= view.width || y >= view.height) {
      return 0xFF000000u;
    }
    const std::uint8_t* p = view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride + 4 * x;
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  }

  std::uint64_t frame_generation() {
    FrameView view{};
    slots_.get_frame(instance_, &view);
    return view.generation;
  }

  /// Engine frames run so far.
  std::uint64_t engine_step() {
    StatusInfo info{};
    info.size = KOVRA_STATUS_INFO_SIZE;
    slots_.get_video_info(instance_, &info);
    return info.engine_step;
  }

  /// Script steps the engine ran so far (opcodes of the scenario interpreters).
  std::uint64_t script_steps() { return instance_->runtime->mailbox->step_context->step_counter.load(); }

  /// The page text of the last click wait.
  std::string page_text() {
    std::uint64_t serial = 0;
    char second[4];
    std::vector<char> out(1 << 16);
    const std::int32_t r = slots_.copy_page_text(instance_, &serial, second, sizeof second, out.data(), out.size());
    return r == KOVRA_COPIED ? std::string(out.data()) : std::string();
  }

  /// The serial of the last latched page text; 0 before the first.
  std::uint64_t page_serial() {
    std::uint64_t serial = 0;
    slots_.copy_page_text(instance_, &serial, nullptr, 0, nullptr, 0);
    return serial;
  }

  /// The text of block `block_id` of the text-layout export; empty when the layout has no such block.
  std::string layout_text(const std::string& block_id) {
    std::vector<char> out(1 << 18);
    if (copy_text_layout_export(instance_, nullptr, out.data(), out.size()) <= 0) return {};
    const nlohmann::json layout = nlohmann::json::parse(out.data());
    for (const nlohmann::json& block : layout.at("blocks"))
      if (block.at("block_id") == block_id) return block.at("utf8_text").get<std::string>();
    return {};
  }

  void key(std::uint32_t code) {
    for (std::int32_t action : {KOVRA_ACTION_PRESSED, KOVRA_ACTION_RELEASED}) {
      InputEvent e{KOVRA_INPUT_KEY, code, action, 0.0f, 0.0f, 0.0f};
      slots_.input_event(instance_, &e);
    }
  }
  void click(int x, int y, std::uint32_t button = KOVRA_BUTTON_PRIMARY) {
    for (std::int32_t action : {KOVRA_ACTION_PRESSED, KOVRA_ACTION_RELEASED}) {
      InputEvent e{KOVRA_INPUT_POINTER_BUTTON, button, action, static_cast<float>(x), static_cast<float>(y), 0.0f};
      slots_.input_event(instance_, &e);
    }
  }
  void right_click(int x, int y) { click(x, y, KOVRA_BUTTON_MENU); }
  std::int32_t command(std::int32_t code, std::int32_t argument = 0) {
    return slots_.send_command(instance_, code, argument);
  }

  /// Every log line so far that contains `needle`.
  std::vector<std::string> log_lines(const std::string& needle) {
    std::lock_guard<std::mutex> g(log_lock_);
    std::vector<std::string> found;
    for (const std::string& line : log_)
      if (line.find(needle) != std::string::npos) found.push_back(line);
    return found;
  }

  /// No tick failed and the engine never panicked.
  void expect_no_fault() {
    EXPECT_EQ(failed_ticks_, 0);
    EXPECT_EQ(log_lines("engine panic"), std::vector<std::string>{});
  }

  /// Files in the save directory.
  std::size_t save_files() const {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(save_root_)) n += entry.is_regular_file() ? 1 : 0;
    return n;
  }

 private:
  const PluginDescriptor& slots_;
  std::string game_root_;
  std::string save_root_;
  std::string options_;
  QVKovraInstance* instance_ = nullptr;
  int failed_ticks_ = 0;
  std::mutex log_lock_;
  std::vector<std::string> log_;
};

}  // namespace kovra::test
