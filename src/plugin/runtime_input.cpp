/*
 * Turns host keys, pointer actions and touches into EngineInput values at the end of the runtime's
 * input_queue. Each entry point ignores a null runtime, takes state_lock and queues inside
 * guarded, so an exception becomes a runtime fault instead of reaching the host. A press or tap
 * queues its position ahead of its click. touch_input lets go of touch_lock before it takes
 * state_lock, so the two are not held together here.
 */
#include <cstdlib>

#include "plugin/runtime.h"

namespace kovra {

namespace {

using Kind = EngineInput::Kind;

// The input a key queues when pressed (KEY_SKIP_HELD is handled apart).
std::optional<EngineInput> key_press_input(std::int32_t key) {
  switch (key) {
    case KEY_OK:
      return EngineInput::of(Kind::CLICK);
    case KEY_CANCEL:
      return EngineInput::of(Kind::CANCEL);
    case KEY_UP:
      return EngineInput::of(Kind::UP);
    case KEY_DOWN:
      return EngineInput::of(Kind::DOWN);
    case KEY_TOGGLE_WINDOW:
      return EngineInput::of(Kind::TOGGLE_WINDOW);
    case KEY_SKIP_TO_CHOICE:
      return EngineInput::of(Kind::SKIP_TO_CHOICE);
    case KEY_FORCE_SKIP:
      return EngineInput::of(Kind::FORCE_SKIP);
    default:
      break;
  }
  // Key 13 gives choice 13 - 11 + 1 = 3. Numbers outside 11 to 19 that no case above took give
  // nullopt, and key_input then queues nothing.
  if (key >= KEY_CHOICE_1 && key <= KEY_CHOICE_9) return EngineInput::choice(key - KEY_CHOICE_1 + 1);
  return std::nullopt;
}

// A newer position replaces a position still waiting at the tail of the queue.
void queue_position(EngineRuntime& rt, std::int32_t x, std::int32_t y) {
  // Looks at the tail alone, so a position with a click behind it stays: pointer, click, pointer
  // keeps all three.
  if (!rt.input_queue.empty() && rt.input_queue.back().kind == Kind::POINTER) rt.input_queue.pop_back();
  rt.input_queue.push_back(EngineInput::pointer(x, y));
}

constexpr std::int32_t TOUCH_SLOP = 24;

}  // namespace

void key_input(EngineRuntime* rt, std::int32_t key, bool pressed) {
  if (rt == nullptr) return;
  PoisonMutex::Guard state = rt->state_lock.lock();
  (void)guarded(*rt, [&] {
    // A release matters for this key only; the others act on the press.
    if (key == KEY_SKIP_HELD) {
      rt->skip_held = pressed;
    } else if (pressed) {
      if (std::optional<EngineInput> input = key_press_input(key)) rt->input_queue.push_back(std::move(*input));
    }
    return 0;
  });
}

void pointer_action(EngineRuntime* rt, std::int32_t action, std::int32_t x, std::int32_t y,
                    std::uint32_t flags) {
  if (rt == nullptr) return;
  PoisonMutex::Guard state = rt->state_lock.lock();
  (void)guarded(*rt, [&] {
    switch (static_cast<PointerAction>(action)) {
      case PointerAction::MOVE:
      case PointerAction::RELEASE:
      case PointerAction::LEAVE:
        queue_position(*rt, x, y);
        break;
      case PointerAction::PRESS:
        queue_position(*rt, x, y);
        // Cancel wins over toggle: flags 6 (2 and 4) queue CANCEL. With neither bit set it is a
        // click, even for flags 0.
        rt->input_queue.push_back(EngineInput::of((flags & BUTTON_FLAG_CANCEL) != 0   ? Kind::CANCEL
                                                  : (flags & BUTTON_FLAG_TOGGLE) != 0 ? Kind::TOGGLE_WINDOW
                                                                                      : Kind::CLICK));
        break;
      case PointerAction::WHEEL:
        // Here y is the wheel's movement, not a position. Its sign picks the input, its size is
        // ignored, and 0 queues nothing.
        if (y > 0) rt->input_queue.push_back(EngineInput::of(Kind::UP));
        if (y < 0) rt->input_queue.push_back(EngineInput::of(Kind::DOWN));
        break;
    }
    return 0;
  });
}

void touch_input(EngineRuntime* rt, std::int32_t phase, std::int32_t x, std::int32_t y) {
  if (rt == nullptr) return;
  std::optional<TouchStart> noted;
  {
    PoisonMutex::Guard touch = rt->touch_lock.lock();
    // Copied before a lift clears it, because the drag test runs after touch_lock is released.
    noted = rt->touch;
    if (phase == TOUCH_PHASE_DOWN) rt->touch = TouchStart{x, y};
    if (phase == TOUCH_PHASE_UP || phase == TOUCH_PHASE_CANCEL) rt->touch.reset();
  }
  PoisonMutex::Guard state = rt->state_lock.lock();
  (void)guarded(*rt, [&] {
    if (phase == TOUCH_PHASE_DOWN || phase == TOUCH_PHASE_MOVE) rt->input_queue.push_back(EngineInput::pointer(x, y));
    if (phase == TOUCH_PHASE_UP) {
      rt->input_queue.push_back(EngineInput::pointer(x, y));
      // A touch that moved more than the slop is a drag, not a click.
      const bool drag = noted && (std::llabs(static_cast<long long>(noted->x) - x) > TOUCH_SLOP ||
                                  std::llabs(static_cast<long long>(noted->y) - y) > TOUCH_SLOP);
      // From a start at x 100, a lift at 124 still clicks and one at 125 does not. A lift with no
      // noted start counts as a click too.
      if (!drag) rt->input_queue.push_back(EngineInput::of(Kind::CLICK));
    }
    return 0;
  });
}

}  // namespace kovra
