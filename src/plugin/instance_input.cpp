#include <cmath>
#include <limits>

#include "plugin/json_text.h"
#include "plugin/plugin_instance.h"

namespace kovra {

namespace {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Nearest whole number, halves away from zero, saturated; NaN gives 0.
std::int32_t to_pixel(float v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(static_cast<double>(v));
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

bool finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

void latch(PluginInstance& in, float x, float y) {
  std::lock_guard<std::mutex> g(in.pointer_lock);
  in.has_position = true;
  in.pointer_x = x;
  in.pointer_y = y;
}

std::int32_t keyboard_key(std::uint32_t usage) {
  switch (usage) {
    case 40:
    case 88:
      return 1;
    case 41:
    case 42:
      return 2;
    case 82:
    case 75:
      return 3;
    case 81:
    case 78:
      return 4;
    case 44:
      return 5;
    case 22:
      return 6;
    case 224:
    case 228:
      return 8;
    default:
      break;
  }
  if (usage >= 30 && usage <= 38) return static_cast<std::int32_t>(usage) - 19;
  if (usage >= 89 && usage <= 97) return static_cast<std::int32_t>(usage) - 78;
  return 0;
}

std::int32_t gamepad_key(std::uint32_t code) {
  switch (code) {
    case 0:
    case 23:
    case 96:
      return 1;
    case 1:
    case 7:
    case 97:
    case 108:
      return 2;
    case 4:
    case 8:
    case 19:
    case 102:
    case 104:
      return 3;
    case 9:
    case 20:
      return 4;
    case 2:
    case 99:
      return 5;
    case 3:
    case 100:
      return 6;
    case 5:
    case 103:
    case 105:
      return 8;
    default:
      return 0;
  }
}

void pointer_button(PluginInstance& in, const InputEvent& e) {
  const std::uint32_t flag = e.code == 3 ? 2u : e.code == 2 ? 4u : 1u;
  Point at;
  {
    // The only nesting: the latch lock is held while the frame's size is read.
    std::lock_guard<std::mutex> g(in.pointer_lock);
    if (finite(e.x, e.y)) {
      in.has_position = true;
      in.pointer_x = e.x;
      in.pointer_y = e.y;
      at = {to_pixel(e.x), to_pixel(e.y)};
    } else if (in.has_position) {
      at = {to_pixel(in.pointer_x), to_pixel(in.pointer_y)};
    } else {
      RuntimeStatus s;
      if (frame_info(in.runtime.get(), &s) == 0 && s.width > 0 && s.height > 0) {
        in.has_position = true;
        in.pointer_x = static_cast<float>(s.width) / 2.0f;
        in.pointer_y = static_cast<float>(s.height) / 2.0f;
        at = {to_pixel(in.pointer_x), to_pixel(in.pointer_y)};
      }
    }
  }
  if (e.action != 0) {
    in.buttons.fetch_or(flag);
    pointer_action(in.runtime.get(), static_cast<std::int32_t>(PointerAction::PRESS), at.x, at.y, flag);
  } else {
    in.buttons.fetch_and(~flag);
    pointer_action(in.runtime.get(), static_cast<std::int32_t>(PointerAction::RELEASE), at.x, at.y, flag);
  }
}

void wheel(PluginInstance& in, const InputEvent& e) {
  if (e.code != 0) return;
  std::int32_t steps = 0;
  {
    std::lock_guard<std::mutex> g(in.wheel_lock);
    if (std::isfinite(e.value)) {
      in.wheel_accumulator = std::clamp(in.wheel_accumulator + e.value, -32.0f, 32.0f);
      steps = static_cast<std::int32_t>(std::trunc(in.wheel_accumulator));
      in.wheel_accumulator -= static_cast<float>(steps);
    }
  }
  const std::int32_t sign = steps > 0 ? 1 : -1;
  for (std::int32_t i = 0; i < std::abs(steps); ++i) {
    pointer_action(in.runtime.get(), static_cast<std::int32_t>(PointerAction::WHEEL), to_pixel(e.x), sign, 0);
  }
}

void gamepad_axis(PluginInstance& in, const InputEvent& e) {
  const float v = e.value;  // NaN compares false: neither up nor down, and off
  struct Change {
    std::int32_t key;
    bool pressed;
  };
  std::vector<Change> changes;
  {
    std::lock_guard<std::mutex> g(in.axis_lock);
    if (e.code == 1 || e.code == 16) {
      const bool up = v <= -0.5f;
      const bool down = v >= 0.5f;
      if (up != in.axis_up) changes.push_back({3, up});
      if (down != in.axis_down) changes.push_back({4, down});
      in.axis_up = up;
      in.axis_down = down;
    } else if (e.code == 4) {
      const bool on = v >= 0.5f;
      if (on != in.axis_trigger) changes.push_back({3, on});
      in.axis_trigger = on;
    } else if (e.code == 5) {
      const bool on = v >= 0.5f;
      if (on != in.axis_skip) changes.push_back({8, on});
      in.axis_skip = on;
    }
  }
  for (const Change& c : changes) key_input(in.runtime.get(), c.key, c.pressed);
}

void pointer_delta(PluginInstance& in, const InputEvent& e) {
  if (!finite(e.x, e.y)) return;
  RuntimeStatus s;
  if (frame_info(in.runtime.get(), &s) != 0 || s.width <= 0 || s.height <= 0) return;
  Point at;
  {
    std::lock_guard<std::mutex> g(in.pointer_lock);
    if (!in.has_position) {
      in.has_position = true;
      in.pointer_x = static_cast<float>(s.width) / 2.0f;
      in.pointer_y = static_cast<float>(s.height) / 2.0f;
    }
    in.pointer_x = std::clamp(in.pointer_x + e.x, 0.0f, static_cast<float>(std::max(s.width - 1, 0)));
    in.pointer_y = std::clamp(in.pointer_y + e.y, 0.0f, static_cast<float>(std::max(s.height - 1, 0)));
    at = {to_pixel(in.pointer_x), to_pixel(in.pointer_y)};
  }
  pointer_action(in.runtime.get(), static_cast<std::int32_t>(PointerAction::MOVE), at.x, at.y, in.buttons.load());
}

void enter_leave(PluginInstance& in, const InputEvent& e) {
  if (e.action != 0) {
    if (!finite(e.x, e.y)) return;
    latch(in, e.x, e.y);
    pointer_action(in.runtime.get(), static_cast<std::int32_t>(PointerAction::MOVE), to_pixel(e.x),
                   to_pixel(e.y), in.buttons.load());
    return;
  }
  if (in.buttons.exchange(0) == 0) return;
  Point at;
  {
    std::lock_guard<std::mutex> g(in.pointer_lock);
    if (in.has_position) at = {to_pixel(in.pointer_x), to_pixel(in.pointer_y)};
  }
  pointer_action(in.runtime.get(), static_cast<std::int32_t>(PointerAction::LEAVE), at.x, at.y, 0);
}

void command(PluginInstance& in, const InputEvent& e) {
  if (e.code == 999 || e.code == 14) {
    instance_mute(in, e.action);
    return;
  }
  const auto code = static_cast<std::int32_t>(std::min<std::uint32_t>(e.code, INT32_MAX));
  if (apply_host_command(in.runtime.get(), code, e.action) < 0 && code == 12) notice_no_earlier_choice(in);
}

void dispatch(PluginInstance& in, const InputEvent& e) {
  EngineRuntime* rt = in.runtime.get();
  switch (e.kind) {
    case 0:
      if (!finite(e.x, e.y)) return;
      latch(in, e.x, e.y);
      pointer_action(rt, static_cast<std::int32_t>(PointerAction::MOVE), to_pixel(e.x), to_pixel(e.y), in.buttons.load());
      return;
    case 1: {
      if (finite(e.x, e.y)) latch(in, e.x, e.y);
      const std::int32_t phase = e.action == 1 ? 0 : e.action == 2 ? 1 : e.action == 3 ? 3 : 2;
      touch_input(rt, phase, to_pixel(e.x), to_pixel(e.y));
      return;
    }
    case 2:
      return pointer_button(in, e);
    case 3:
      return wheel(in, e);
    case 4:
      if (const std::int32_t key = keyboard_key(e.code)) key_input(rt, key, e.action != 0);
      return;
    case 5:
      if (const std::int32_t key = gamepad_key(e.code)) key_input(rt, key, e.action != 0);
      return;
    case 6:
      return gamepad_axis(in, e);
    case 7:
      return command(in, e);
    case 8: {
      std::lock_guard<std::mutex> g(in.wheel_lock);
      in.wheel_accumulator = 0.0f;
      return;
    }
    case 9:
      return pointer_delta(in, e);
    case 10:
      return enter_leave(in, e);
    default:
      return;
  }
}

void press_and_release(EngineRuntime* rt, std::int32_t key) {
  key_input(rt, key, true);
  key_input(rt, key, false);
}

}  // namespace

void slot_input_event(PluginInstance* instance, const InputEvent* event) {
  if (instance == nullptr || event == nullptr) return;
  try {
    dispatch(*instance, *event);
  } catch (...) {
  }
}

void slot_text_input(PluginInstance* instance, const char* text) {
  if (instance == nullptr || text == nullptr) return;
  try {
    const std::string_view t = text;
    if (!is_valid_utf8(t)) return;
    // Only ASCII characters map to keys, and no byte of a longer character is ASCII.
    for (const char c : t) {
      if (c == '\n' || c == '\r') press_and_release(instance->runtime.get(), 1);
      if (c == ' ') press_and_release(instance->runtime.get(), 5);
      if (c >= '1' && c <= '9') press_and_release(instance->runtime.get(), 10 + (c - '0'));
    }
  } catch (...) {
  }
}

void slot_release_input(PluginInstance* instance) {
  if (instance == nullptr) return;
  try {
    {
      std::lock_guard<std::mutex> g(instance->axis_lock);
      instance->axis_up = instance->axis_down = instance->axis_trigger = instance->axis_skip = false;
    }
    {
      std::lock_guard<std::mutex> g(instance->wheel_lock);
      instance->wheel_accumulator = 0.0f;
    }
    instance->buttons.store(0);
    release_all_input(*instance->runtime);
  } catch (...) {
  }
}

void slot_lifecycle_event(PluginInstance* instance, std::uint32_t event) {
  if (instance == nullptr) return;
  try {
    EngineRuntime& rt = *instance->runtime;
    switch (event) {
      case 1:
      case 4:
        set_paused(rt, false);
        break;
      case 2:
        slot_release_input(instance);
        (void)flush_runtime(rt);
        set_paused(rt, true);
        break;
      case 3:
        slot_release_input(instance);
        set_paused(rt, true);
        break;
      case 5:
        (void)apply_host_command(&rt, 19, 0);
        break;
      case 6:
        instance->audio_suspended.store(true);
        break;
      case 7:
        instance->audio_suspended.store(false);
        break;
      default:
        break;
    }
  } catch (...) {
  }
}

}  // namespace kovra
