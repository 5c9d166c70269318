/*
 * Carries out the host's numbered commands through a table of handlers built at compile time.
 * apply_host_command checks the code, takes the state lock and calls the handler. A handler either
 * queues an input for the engine or changes a setting in the runtime at once, and mute and volumes
 * are also passed on to the player when there is one. Out-of-range numbers are mostly pulled to
 * the nearest limit, while a choice outside its range is refused.
 */
#include <algorithm>
#include <array>

#include "kovra/kovra_plugin.h"
#include "plugin/runtime.h"

namespace kovra {

namespace {

using Kind = EngineInput::Kind;

void queue(EngineRuntime& rt, Kind kind) { rt.input_queue.push_back(EngineInput::of(kind)); }

// A negative argument flips the state, 0 switches it off and a positive one switches it on.
bool toggled(bool current, std::int32_t argument) { return argument < 0 ? !current : argument != 0; }

// The host volumes go to the player as they are set.
void store_gains(EngineRuntime& rt) {
  // Without a player the volumes just stay stored in the runtime.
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

std::int32_t set_auto_speed(EngineRuntime& rt, std::int32_t a) {
  rt.auto_speed = static_cast<std::uint32_t>(std::clamp(a, 10, 1000));
  return 0;
}

// Takes only the choices 1 to 9; anything else fails with nothing queued.
std::int32_t queue_choice(EngineRuntime& rt, std::int32_t a) {
  if (a < 1 || a > 9) return -1;
  rt.input_queue.push_back(EngineInput::choice(a));
  return 0;
}

std::int32_t queue_previous_choice(EngineRuntime& rt, std::int32_t) {
  // Refused unless the engine's latest command list offers "before" as enabled. The caller in the
  // input code turns this failure into a notice for the user.
  if (!before_enabled(rt)) return -1;
  rt.input_queue.push_back(EngineInput::command("before"));
  return 0;
}

std::int32_t set_mute(EngineRuntime& rt, std::int32_t a) {
  rt.muted = toggled(rt.muted, a);
  if (rt.player_shared) rt.player_shared->muted.store(rt.muted ? 1 : 0);
  return 0;
}

std::int32_t set_music_volume(EngineRuntime& rt, std::int32_t a) {
  rt.music_volume = static_cast<std::uint32_t>(std::clamp(a, 0, 1000));
  // store_gains sends both volumes, so the one not being set is brought into range as well.
  rt.sound_volume = std::min(rt.sound_volume, 1000u);
  store_gains(rt);
  return 0;
}

std::int32_t set_sound_volume(EngineRuntime& rt, std::int32_t a) {
  rt.sound_volume = static_cast<std::uint32_t>(std::clamp(a, 0, 1000));
  rt.music_volume = std::min(rt.music_volume, 1000u);
  store_gains(rt);
  return 0;
}

std::int32_t set_frame_multiplier(EngineRuntime& rt, std::int32_t a) {
  rt.frame_multiplier = static_cast<std::uint32_t>(std::clamp(a, 1, 16));
  return 0;
}

// Makes one plain function per input kind, as the table holds function pointers that cannot carry
// a kind of their own.
template <Kind K>
std::int32_t queue_of(EngineRuntime& rt, std::int32_t) {
  queue(rt, K);
  return 0;
}

template <Kind K>
std::int32_t queue_skip_of(EngineRuntime& rt, std::int32_t) {
  queue_skip(rt, K);
  return 0;
}

// Relies on KOVRA_COMMAND_LEAVE being the highest code; an entry beyond it would stop the table
// from compiling.
constexpr std::size_t COMMAND_COUNT = KOVRA_COMMAND_LEAVE + 1;

// Indexed by the command code; code 0 has no handler.
constexpr std::array<Handler, COMMAND_COUNT> make_handlers() {
  // Entries start out null. Each code from KOVRA_COMMAND_ADVANCE to the last needs a handler,
  // because apply_host_command checks the range and not the entry.
  std::array<Handler, COMMAND_COUNT> h{};
  h[KOVRA_COMMAND_ADVANCE] = queue_of<Kind::CLICK>;
  h[KOVRA_COMMAND_MENU] = queue_of<Kind::CANCEL>;
  h[KOVRA_COMMAND_SKIP_TO_CHOICE] = queue_skip_of<Kind::SKIP_TO_CHOICE>;
  // The comma makes the lambda assign first and then return 0 for success.
  h[KOVRA_COMMAND_SKIP_HELD] = [](EngineRuntime& rt, std::int32_t a) { return rt.skip_held = a != 0, 0; };
  h[KOVRA_COMMAND_AUTO_MODE] = [](EngineRuntime& rt, std::int32_t a) { return rt.auto_mode = toggled(rt.auto_mode, a), 0; };
  h[KOVRA_COMMAND_AUTO_SPEED] = set_auto_speed;
  h[KOVRA_COMMAND_TOGGLE_WINDOW] = queue_of<Kind::TOGGLE_WINDOW>;
  h[KOVRA_COMMAND_UP] = queue_of<Kind::UP>;
  h[KOVRA_COMMAND_UP_ALT] = queue_of<Kind::UP>;
  h[KOVRA_COMMAND_DOWN] = queue_of<Kind::DOWN>;
  h[KOVRA_COMMAND_CHOICE] = queue_choice;
  h[KOVRA_COMMAND_PREVIOUS_CHOICE] = queue_previous_choice;
  h[KOVRA_COMMAND_MENU_ALT] = queue_of<Kind::CANCEL>;
  h[KOVRA_COMMAND_MUTE] = set_mute;
  // 0 means no limit: pixels_due then lets every frame through.
  h[KOVRA_COMMAND_FPS_LIMIT] = [](EngineRuntime& rt, std::int32_t a) { return rt.fps_limit = std::clamp(a, 0, 240), 0; };
  h[KOVRA_COMMAND_SCREENSHOT] = [](EngineRuntime& rt, std::int32_t) { return ++rt.screenshot_count, 0; };
  h[KOVRA_COMMAND_MUSIC_VOLUME] = set_music_volume;
  h[KOVRA_COMMAND_SOUND_VOLUME] = set_sound_volume;
  h[KOVRA_COMMAND_NOTHING] = [](EngineRuntime&, std::int32_t) { return 0; };
  h[KOVRA_COMMAND_FORCE_SKIP] = queue_skip_of<Kind::FORCE_SKIP>;
  h[KOVRA_COMMAND_FRAME_MULTIPLIER] = set_frame_multiplier;
  h[KOVRA_COMMAND_LEAVE] = queue_of<Kind::LEAVE>;
  return h;
}

constexpr std::array<Handler, COMMAND_COUNT> HANDLERS = make_handlers();

}  // namespace

std::int32_t apply_host_command(EngineRuntime* rt, std::int32_t code, std::int32_t argument) {
  if (rt == nullptr || code < KOVRA_COMMAND_ADVANCE || code >= static_cast<std::int32_t>(HANDLERS.size())) {
    return KOVRA_FAILED;
  }
  // Handlers run with the state lock held, so they use the runtime's fields directly and must not
  // take it again.
  PoisonMutex::Guard state = rt->state_lock.lock();
  return guarded(*rt, [&] { return HANDLERS[static_cast<std::size_t>(code)](*rt, argument); });
}

}  // namespace kovra
