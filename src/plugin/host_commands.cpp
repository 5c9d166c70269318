#include <algorithm>
#include <array>

#include "plugin/runtime.h"

namespace kovra {

namespace {

using Kind = EngineInput::Kind;

void queue(EngineRuntime& rt, Kind kind) { rt.input_queue.push_back(EngineInput::of(kind)); }

bool toggled(bool current, std::int32_t argument) { return argument < 0 ? !current : argument != 0; }

// The host volumes go to the player as they are set.
void store_gains(EngineRuntime& rt) {
  if (!rt.player_shared) return;
  rt.player_shared->music_gain.store(std::min(rt.music_volume, 1000u));
  rt.player_shared->sound_gain.store(std::min(rt.sound_volume, 1000u));
}

// While the engine skips, the skip commands stop it with a click instead.
void queue_skip(EngineRuntime& rt, Kind kind) { queue(rt, rt.wait_record.skip != 0 ? Kind::CLICK : kind); }

bool before_enabled(const EngineRuntime& rt) {
  return std::any_of(rt.command_list.begin(), rt.command_list.end(),
                     [](const CommandCopy& c) { return c.id == "before" && c.enabled; });
}

using Handler = std::int32_t (*)(EngineRuntime&, std::int32_t);

// Index: the command code 1..22.
constexpr std::array<Handler, 23> HANDLERS = {
    nullptr,
    [](EngineRuntime& rt, std::int32_t) { return queue(rt, Kind::CLICK), 0; },                  // 1 advance
    [](EngineRuntime& rt, std::int32_t) { return queue(rt, Kind::CANCEL), 0; },                 // 2 menu
    [](EngineRuntime& rt, std::int32_t) { return queue_skip(rt, Kind::SKIP_TO_CHOICE), 0; },    // 3
    [](EngineRuntime& rt, std::int32_t a) { return rt.skip_held = a != 0, 0; },                 // 4
    [](EngineRuntime& rt, std::int32_t a) { return rt.auto_mode = toggled(rt.auto_mode, a), 0; },  // 5
    [](EngineRuntime& rt, std::int32_t a) {                                                     // 6
      rt.auto_speed = static_cast<std::uint32_t>(std::clamp(a, 10, 1000));
      return 0;
    },
    [](EngineRuntime& rt, std::int32_t) { return queue(rt, Kind::TOGGLE_WINDOW), 0; },  // 7
    [](EngineRuntime& rt, std::int32_t) { return queue(rt, Kind::UP), 0; },             // 8
    [](EngineRuntime& rt, std::int32_t) { return queue(rt, Kind::UP), 0; },             // 9
    [](EngineRuntime& rt, std::int32_t) { return queue(rt, Kind::DOWN), 0; },           // 10
    [](EngineRuntime& rt, std::int32_t a) {                                             // 11 choice
      if (a < 1 || a > 9) return -1;
      rt.input_queue.push_back(EngineInput::choice(a));
      return 0;
    },
    [](EngineRuntime& rt, std::int32_t) {  // 12 previous choice
      if (!before_enabled(rt)) return -1;
      rt.input_queue.push_back(EngineInput::command("before"));
      return 0;
    },
    [](EngineRuntime& rt, std::int32_t) { return queue(rt, Kind::CANCEL), 0; },  // 13 menu
    [](EngineRuntime& rt, std::int32_t a) {                                      // 14 mute
      rt.muted = toggled(rt.muted, a);
      if (rt.player_shared) rt.player_shared->muted.store(rt.muted ? 1 : 0);
      return 0;
    },
    [](EngineRuntime& rt, std::int32_t a) { return rt.fps_limit = std::clamp(a, 0, 240), 0; },  // 15
    [](EngineRuntime& rt, std::int32_t) { return ++rt.screenshot_count, 0; },                  // 16
    [](EngineRuntime& rt, std::int32_t a) {                                                    // 17
      rt.music_volume = static_cast<std::uint32_t>(std::clamp(a, 0, 1000));
      rt.sound_volume = std::min(rt.sound_volume, 1000u);
      store_gains(rt);
      return 0;
    },
    [](EngineRuntime& rt, std::int32_t a) {  // 18
      rt.sound_volume = static_cast<std::uint32_t>(std::clamp(a, 0, 1000));
      rt.music_volume = std::min(rt.music_volume, 1000u);
      store_gains(rt);
      return 0;
    },
    [](EngineRuntime&, std::int32_t) { return 0; },                                    // 19 nothing
    [](EngineRuntime& rt, std::int32_t) { return queue_skip(rt, Kind::FORCE_SKIP), 0; },  // 20
    [](EngineRuntime& rt, std::int32_t a) {                                             // 21
      rt.frame_multiplier = static_cast<std::uint32_t>(std::clamp(a, 1, 16));
      return 0;
    },
    [](EngineRuntime& rt, std::int32_t) { return queue(rt, Kind::LEAVE), 0; },  // 22 leave
};

}  // namespace

std::int32_t apply_host_command(EngineRuntime* rt, std::int32_t code, std::int32_t argument) {
  if (rt == nullptr || code < 1 || code >= static_cast<std::int32_t>(HANDLERS.size())) return -1;
  PoisonMutex::Guard state = rt->state_lock.lock();
  return guarded(*rt, [&] { return HANDLERS[static_cast<std::size_t>(code)](*rt, argument); });
}

}  // namespace kovra
