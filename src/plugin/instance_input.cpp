/*
 * Translates the host's input and lifecycle events into the runtime's pointer actions, keys and
 * commands. slot_input_event hands each event to dispatch, which picks the translation by the
 * event's kind. The instance remembers what single events lack: the last pointer position, the
 * buttons held, the wheel's fraction and the state of each axis. The position, wheel and axis
 * state have a lock each, and apart from one lookup of the frame size these are released before
 * the runtime is called. The slots drop every exception, so none reaches their caller.
 */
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
  // 2.5 gives 3 and -2.5 gives -3. The range is checked before the cast, since converting a value
  // that does not fit, such as infinity, is undefined.
  const double r = std::round(static_cast<double>(v));
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

bool finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

// Remembers the position for later events that bring none, such as a button without coordinates or
// a relative move.
void latch(PluginInstance& in, float x, float y) {
  std::lock_guard<std::mutex> g(in.pointer_lock);
  in.has_position = true;
  in.pointer_x = x;
  in.pointer_y = y;
}

// Gives 0 for a key without a meaning here, which dispatch then leaves out.
std::int32_t keyboard_key(std::uint32_t usage) {
  switch (usage) {
    case KOVRA_KEY_RETURN:
    case KOVRA_KEY_KEYPAD_ENTER:
      return KEY_OK;
    case KOVRA_KEY_ESCAPE:
    case KOVRA_KEY_BACKSPACE:
      return KEY_CANCEL;
    case KOVRA_KEY_UP:
    case KOVRA_KEY_PAGE_UP:
      return KEY_UP;
    case KOVRA_KEY_DOWN:
    case KOVRA_KEY_PAGE_DOWN:
      return KEY_DOWN;
    case KOVRA_KEY_SPACE:
      return KEY_TOGGLE_WINDOW;
    case KOVRA_KEY_S:
      return KEY_SKIP_TO_CHOICE;
    case KOVRA_KEY_LEFT_CONTROL:
    case KOVRA_KEY_RIGHT_CONTROL:
      return KEY_SKIP_HELD;
    default:
      break;
  }
  // Nine consecutive codes map to the nine choices: KOVRA_KEY_1 + 2 becomes KEY_CHOICE_1 + 2, the
  // third choice.
  if (usage >= KOVRA_KEY_1 && usage < KOVRA_KEY_1 + 9) return KEY_CHOICE_1 + static_cast<std::int32_t>(usage - KOVRA_KEY_1);
  if (usage >= KOVRA_KEY_KEYPAD_1 && usage < KOVRA_KEY_KEYPAD_1 + 9) {
    return KEY_CHOICE_1 + static_cast<std::int32_t>(usage - KOVRA_KEY_KEYPAD_1);
  }
  return 0;
}

// Gamepad codes: 0..9 of the host's own, and the Android key codes of the D-pad and the buttons.
std::int32_t gamepad_key(std::uint32_t code) {
  switch (code) {
    case 0:
    case KOVRA_GAMEPAD_DPAD_CENTER:
    case KOVRA_GAMEPAD_A:
      return KEY_OK;
    case 1:
    case 7:
    case KOVRA_GAMEPAD_B:
    case KOVRA_GAMEPAD_START:
      return KEY_CANCEL;
    case 4:
    case 8:
    case KOVRA_GAMEPAD_DPAD_UP:
    case KOVRA_GAMEPAD_L1:
    case KOVRA_GAMEPAD_L2:
      return KEY_UP;
    case 9:
    case KOVRA_GAMEPAD_DPAD_DOWN:
      return KEY_DOWN;
    case 2:
    case KOVRA_GAMEPAD_X:
      return KEY_TOGGLE_WINDOW;
    case 3:
    case KOVRA_GAMEPAD_Y:
      return KEY_SKIP_TO_CHOICE;
    case 5:
    case KOVRA_GAMEPAD_R1:
    case KOVRA_GAMEPAD_R2:
      return KEY_SKIP_HELD;
    default:
      return 0;
  }
}

// The place of the click is the event's own position, else the remembered one, else the middle of
// the frame. If no frame size is known either, it stays at 0, 0 and nothing is remembered, so a
// later event can still set the position.
void pointer_button(PluginInstance& in, const InputEvent& e) {
  const std::uint32_t flag = e.code == KOVRA_BUTTON_MENU            ? BUTTON_FLAG_CANCEL
                             : e.code == KOVRA_BUTTON_TOGGLE_WINDOW ? BUTTON_FLAG_TOGGLE
                                                                    : BUTTON_FLAG_CLICK;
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
    // The held bits are kept so that later moves can report them and a leave knows whether
    // something was down. The action itself carries only the button that changed.
    in.buttons.fetch_or(flag);
    pointer_action(in.runtime.get(), static_cast<std::int32_t>(PointerAction::PRESS), at.x, at.y, flag);
  } else {
    in.buttons.fetch_and(~flag);
    pointer_action(in.runtime.get(), static_cast<std::int32_t>(PointerAction::RELEASE), at.x, at.y, flag);
  }
}

void wheel(PluginInstance& in, const InputEvent& e) {
  if (e.code != KOVRA_WHEEL_VERTICAL) return;
  std::int32_t steps = 0;
  {
    std::lock_guard<std::mutex> g(in.wheel_lock);
    // A NaN would stay in the accumulator and spoil every later step.
    if (std::isfinite(e.value)) {
      // Fractions add up until they make a whole step: 0.6 twice gives 1.2, so one step is sent
      // and 0.2 stays. Truncation works the same way downwards, where -1.5 sends one step and
      // keeps -0.5. The clamp limits one event to 32 steps.
      in.wheel_accumulator = std::clamp(in.wheel_accumulator + e.value, -32.0f, 32.0f);
      steps = static_cast<std::int32_t>(std::trunc(in.wheel_accumulator));
      in.wheel_accumulator -= static_cast<float>(steps);
    }
  }
  const std::int32_t sign = steps > 0 ? 1 : -1;
  // Each whole step is its own action with a sign of 1 or -1 in place of y.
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
  // Changes are gathered under the lock and sent after it is released, so the runtime is not
  // called with the axis lock held.
  std::vector<Change> changes;
  {
    std::lock_guard<std::mutex> g(in.axis_lock);
    if (e.code == KOVRA_AXIS_VERTICAL || e.code == KOVRA_AXIS_VERTICAL_HAT) {
      const bool up = v <= -0.5f;
      const bool down = v >= 0.5f;
      // An axis repeats its value while held, so only a change of state becomes a key event. A
      // jump from -1 to 1 releases up and then presses down.
      if (up != in.axis_up) changes.push_back({KEY_UP, up});
      if (down != in.axis_down) changes.push_back({KEY_DOWN, down});
      in.axis_up = up;
      in.axis_down = down;
    } else if (e.code == KOVRA_AXIS_UP_TRIGGER) {
      const bool on = v >= 0.5f;
      if (on != in.axis_trigger) changes.push_back({KEY_UP, on});
      in.axis_trigger = on;
    } else if (e.code == KOVRA_AXIS_SKIP_TRIGGER) {
      const bool on = v >= 0.5f;
      if (on != in.axis_skip) changes.push_back({KEY_SKIP_HELD, on});
      in.axis_skip = on;
    }
  }
  for (const Change& c : changes) key_input(in.runtime.get(), c.key, c.pressed);
}

void pointer_delta(PluginInstance& in, const InputEvent& e) {
  if (!finite(e.x, e.y)) return;
  RuntimeStatus s;
  // The size is read before the pointer lock is taken. Without a frame there are no bounds to move
  // within, so the event is ignored.
  if (frame_info(in.runtime.get(), &s) != 0 || s.width <= 0 || s.height <= 0) return;
  Point at;
  {
    std::lock_guard<std::mutex> g(in.pointer_lock);
    // The first relative move starts from the middle of the frame.
    if (!in.has_position) {
      in.has_position = true;
      in.pointer_x = static_cast<float>(s.width) / 2.0f;
      in.pointer_y = static_cast<float>(s.height) / 2.0f;
    }
    // The pointer stops at the edge: in a frame 640 wide, 630 plus 20 gives 639.
    in.pointer_x = std::clamp(in.pointer_x + e.x, 0.0f, static_cast<float>(std::max(s.width - 1, 0)));
    in.pointer_y = std::clamp(in.pointer_y + e.y, 0.0f, static_cast<float>(std::max(s.height - 1, 0)));
    at = {to_pixel(in.pointer_x), to_pixel(in.pointer_y)};
  }
  pointer_action(in.runtime.get(), static_cast<std::int32_t>(PointerAction::MOVE), at.x, at.y, in.buttons.load());
}

void enter_leave(PluginInstance& in, const InputEvent& e) {
  if (e.action != 0) {
    if (!finite(e.x, e.y)) return;
    // Entering counts as a move to the given place, with the buttons still held.
    latch(in, e.x, e.y);
    pointer_action(in.runtime.get(), static_cast<std::int32_t>(PointerAction::MOVE), to_pixel(e.x),
                   to_pixel(e.y), in.buttons.load());
    return;
  }
  // Leaving matters only while a button is down. The exchange reads and clears the buttons in one
  // step, so a second leave finds none and sends nothing.
  if (in.buttons.exchange(0) == 0) return;
  Point at;
  {
    std::lock_guard<std::mutex> g(in.pointer_lock);
    if (in.has_position) at = {to_pixel(in.pointer_x), to_pixel(in.pointer_y)};
  }
  pointer_action(in.runtime.get(), static_cast<std::int32_t>(PointerAction::LEAVE), at.x, at.y, 0);
}

void command(PluginInstance& in, const InputEvent& e) {
  // Both mute codes go through the instance and not straight to the command table.
  if (e.code == KOVRA_COMMAND_MUTE_ALT || e.code == KOVRA_COMMAND_MUTE) {
    instance_mute(in, e.action);
    return;
  }
  // Larger codes are capped so that the cast cannot turn them negative; the range check in
  // apply_host_command decides on them.
  const auto code = static_cast<std::int32_t>(std::min<std::uint32_t>(e.code, INT32_MAX));
  if (apply_host_command(in.runtime.get(), code, e.action) < 0 && code == KOVRA_COMMAND_PREVIOUS_CHOICE) {
    notice_no_earlier_choice(in);
  }
}

void dispatch(PluginInstance& in, const InputEvent& e) {
  EngineRuntime* rt = in.runtime.get();
  switch (e.kind) {
    case KOVRA_INPUT_POINTER_MOVE:
      if (!finite(e.x, e.y)) return;
      latch(in, e.x, e.y);
      pointer_action(rt, static_cast<std::int32_t>(PointerAction::MOVE), to_pixel(e.x), to_pixel(e.y), in.buttons.load());
      return;
    case KOVRA_INPUT_TOUCH: {
      // A touch without a usable position leaves the remembered one alone.
      if (finite(e.x, e.y)) latch(in, e.x, e.y);
      // Any action other than down, move or cancel counts as lifting the finger.
      const std::int32_t phase = e.action == KOVRA_TOUCH_DOWN     ? TOUCH_PHASE_DOWN
                                 : e.action == KOVRA_TOUCH_MOVE   ? TOUCH_PHASE_MOVE
                                 : e.action == KOVRA_TOUCH_CANCEL ? TOUCH_PHASE_CANCEL
                                                                  : TOUCH_PHASE_UP;
      touch_input(rt, phase, to_pixel(e.x), to_pixel(e.y));
      return;
    }
    case KOVRA_INPUT_POINTER_BUTTON:
      return pointer_button(in, e);
    case KOVRA_INPUT_WHEEL:
      return wheel(in, e);
    case KOVRA_INPUT_KEY:
      // Key 0 means unmapped and is not sent.
      if (const std::int32_t key = keyboard_key(e.code)) key_input(rt, key, e.action != 0);
      return;
    case KOVRA_INPUT_GAMEPAD_BUTTON:
      if (const std::int32_t key = gamepad_key(e.code)) key_input(rt, key, e.action != 0);
      return;
    case KOVRA_INPUT_GAMEPAD_AXIS:
      return gamepad_axis(in, e);
    case KOVRA_INPUT_COMMAND:
      return command(in, e);
    case KOVRA_INPUT_FOCUS: {
      // A change of focus in either direction drops the unfinished wheel step, so it cannot add to
      // later scrolling.
      std::lock_guard<std::mutex> g(in.wheel_lock);
      in.wheel_accumulator = 0.0f;
      return;
    }
    case KOVRA_INPUT_POINTER_DELTA:
      return pointer_delta(in, e);
    case KOVRA_INPUT_POINTER_ENTER_LEAVE:
      return enter_leave(in, e);
    default:
      return;
  }
}

// Typed text has no release of its own, so both halves are sent together and the key does not stay
// held.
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
    // Text that is not valid UTF-8 is ignored as a whole, including any ASCII in it.
    if (!is_valid_utf8(t)) return;
    // Only ASCII characters map to keys, and no byte of a longer character is ASCII.
    for (const char c : t) {
      if (c == '\n' || c == '\r') press_and_release(instance->runtime.get(), KEY_OK);
      if (c == ' ') press_and_release(instance->runtime.get(), KEY_TOGGLE_WINDOW);
      if (c >= '1' && c <= '9') press_and_release(instance->runtime.get(), KEY_CHOICE_1 + (c - '1'));
    }
  } catch (...) {
  }
}

// Forgets everything held on the instance's side and then has the runtime release its input.
// Clearing the axis state means that a trigger still held afterwards counts as a new press at its
// next event.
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
      case KOVRA_LIFECYCLE_RESUME:
      case KOVRA_LIFECYCLE_FOREGROUND:
        set_paused(rt, false);
        break;
      case KOVRA_LIFECYCLE_BACKGROUND:
        // Going to the background releases the input, flushes the runtime and pauses last. A plain
        // pause does the same without the flush.
        slot_release_input(instance);
        (void)flush_runtime(rt);
        set_paused(rt, true);
        break;
      case KOVRA_LIFECYCLE_PAUSE:
        slot_release_input(instance);
        set_paused(rt, true);
        break;
      case KOVRA_LIFECYCLE_NOTHING:
        (void)apply_host_command(&rt, KOVRA_COMMAND_NOTHING, 0);
        break;
      case KOVRA_LIFECYCLE_AUDIO_SUSPEND:
        // Sound suspension is a flag of its own and leaves the engine's pause state alone.
        instance->audio_suspended.store(true);
        break;
      case KOVRA_LIFECYCLE_AUDIO_RESUME:
        instance->audio_suspended.store(false);
        break;
      default:
        break;
    }
  } catch (...) {
  }
}

}  // namespace kovra
