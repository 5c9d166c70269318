/*
 * Creates, starts, pauses, stops and destroys an engine instance whose game runs on its own
 * thread. The host side and that thread meet in a shared mailbox: a start waits there for the
 * first frame, a stop leaves its request there, and the thread announces its end there. The
 * instance's own fields are guarded by state_lock; where the audio, mailbox or error text lock is
 * needed as well, it is taken after state_lock. An engine that has exited is not started again in
 * the same instance.
 */
#include "plugin/runtime.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/games/game_registry.h"
#include "core/log/log.h"
#include "plugin/game_dir.h"
#include "plugin/json_text.h"
#include "plugin/probe_music.h"
#include "plugin/runtime_services.h"
#include "plugin/state_document.h"

namespace kovra {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ENGINE_STACK_BYTES = 16u * 1024u * 1024u;
// The start waits with state_lock held, so another call needing that lock can be held up about
// this long.
constexpr auto START_WAIT = std::chrono::seconds(20);
constexpr auto STOP_WAIT = std::chrono::seconds(5);
constexpr auto STOP_POLL = std::chrono::milliseconds(2);

// Why a root cannot be used, or none.
std::optional<std::string> check_root(const char* text, std::string_view name) {
  if (text == nullptr || *text == '\0' || !is_valid_utf8(text)) return fmt::format("Missing {} path.", name);
  if (text[0] != '/') return fmt::format("The {} path must be absolute.", name);
  return std::nullopt;
}

std::optional<GameKind> configured_game(std::uint32_t game) {
  // Configured games count from 1, so 1 selects enumerator 0. A value outside 1 to 3, such as 0,
  // leaves the choice to the archives found.
  if (game >= 1 && game <= 3) return static_cast<GameKind>(game - 1);
  return std::nullopt;
}

// Everything the engine thread takes with it.
struct EngineThreadStart {
  // Held here until the engine thread moves it into its services.
  std::unique_ptr<BgmPlayer> player;
  EngineStartup startup;
  std::shared_ptr<EngineMailbox> mailbox;
  GameKind game_kind;
  EngineRunner runner;
};

void mark_engine_exited(EngineMailbox& mailbox, std::optional<std::string> error) {
  // Set also under a poisoned lock, so that no host wait outlives the engine.
  PoisonMutex::Guard guard = mailbox.mailbox_lock.lock();
  mailbox.exited = true;
  // Flag and error change under one lock, so a waiting start that sees exited also sees the
  // reason.
  mailbox.engine_error = std::move(error);
  mailbox.wakeup.notify_all();
}

void engine_thread_main(EngineThreadStart& start) {
  EngineMailbox& mailbox = *start.mailbox;
  std::optional<std::string> error;
  bool mailbox_poisoned = false;
  {
    // The services (and the player with them, which stops the music) go before the end is told.
    std::optional<RuntimeServices> services;
    // A thrown exception and an error returned by the runner end in the same variable, so both
    // take the reporting path below.
    try {
      set_log_sink(ring_log_sink(start.mailbox));
      services.emplace(std::move(start.player), start.mailbox);
      error = start.runner(start.game_kind, start.startup, *services, mailbox.step_context,
                           fault_handler(start.mailbox));
    } catch (...) {
      error = fmt::format("engine panic: {}", panic_message(std::current_exception()));
    }
    // Has to be asked here, because the services are destroyed at the end of this block.
    mailbox_poisoned = services && services->found_mailbox_poisoned();
  }
  // A poisoned mailbox is the runtime's fault, not the game's: the engine thread tells it in the
  // same words as a tick that finds it first, so the host reads one text whichever thread came first.
  if (mailbox_poisoned) error = runtime_fault_text(MAILBOX_POISONED);
  if (error) {
    log_to_ring(mailbox, 2, *error);
    // The error reaches the host as its last error and in the state document: no root path in it.
    error = redact_log_line(mailbox, *error);
  }
  set_log_sink({});
  // Comes last, because a waiting host may go on as soon as exited is set.
  mark_engine_exited(mailbox, std::move(error));
}

EngineStartup startup_record(const EngineRuntime& rt) {
  EngineStartup s;
  // The engine's game_root is the data directory that was found, which may differ from the root
  // the host configured.
  s.game_root = path_text(rt.data_dir);
  s.save_root = rt.save_root;
  // A seed of 0 selects the default seed and cannot be requested as a seed itself.
  s.seed = rt.seed == 0 ? DEFAULT_SEED : rt.seed;
  s.dim_level = 11;
  s.start_scn = rt.start_scn;
  s.auto_mode = rt.demo;
  s.all_text_read = rt.all_text_read;
  s.click_finishes_page = rt.click_finishes_page;
  s.transitions = rt.effects;
  s.background_effects = rt.background_effects;
  return s;
}

// The checks run from cheap to lasting: both root texts, then the game directory and its archives,
// and only then are directories created. A failure stores its reason as the thread error, since
// there is no instance yet to hold it.
std::unique_ptr<EngineRuntime> build_runtime(const RuntimeConfig& config, HostLogBridge log_bridge,
                                             EngineRunner runner) {
  if (auto error = check_root(config.game_root, "game_root")) {
    set_thread_error(*error);
    return nullptr;
  }
  if (auto error = check_root(config.save_root, "save_root")) {
    set_thread_error(*error);
    return nullptr;
  }
  const std::string game_root = config.game_root;
  const std::string save_root = config.save_root;
  std::optional<std::string> cache_root;
  // An unusable cache path counts as none given and does not fail the creation.
  if (config.cache_root != nullptr && *config.cache_root != '\0' && is_valid_utf8(config.cache_root)) {
    cache_root = config.cache_root;
  }

  std::error_code ec;
  // A failed status query yields a type that is not a directory, so a path that does not exist
  // ends here too.
  if (!fs::is_directory(fs::status(game_root, ec))) {
    set_thread_error(fmt::format("game_root is not a directory: {}", game_root));
    return nullptr;
  }
  const auto found = find_game_data_dir(game_root);
  if (!found) {
    set_thread_error(fmt::format("no KEB_DATA.PAK, KEB2DATA.PAK or GOSR3DAT.PAK in {}", game_root));
    return nullptr;
  }
  // An existing directory is no error. The save root is required, whereas a cache directory that
  // cannot be created is ignored below.
  fs::create_directories(save_root, ec);
  if (ec) {
    set_thread_error(fmt::format("save_root {}: {}", save_root, ec.message()));
    return nullptr;
  }
  if (cache_root) {
    std::error_code ignored;
    fs::create_directories(*cache_root, ignored);
  }

  auto rt = std::make_unique<EngineRuntime>();
  rt->runner = runner ? std::move(runner) : default_engine_runner();
  rt->game_root = game_root;
  rt->save_root = save_root;
  rt->cache_root = cache_root;
  rt->seed = config.seed;
  // A negative rate becomes 0, which start_engine_locked treats separately.
  rt->sample_rate = std::max(config.sample_rate, 0);
  rt->start_scn = config.start_scn;
  // The NO_ flags are inverted: flags of 0 give effects, background effects and click finishing
  // on, demo and all_text_read off.
  rt->effects = (config.flags & FLAG_NO_EFFECTS) == 0;
  rt->background_effects = (config.flags & FLAG_NO_BACKGROUND_EFFECTS) == 0;
  rt->click_finishes_page = (config.flags & FLAG_NO_CLICK_FINISHES_PAGE) == 0;
  rt->demo = (config.flags & FLAG_DEMO) != 0;
  rt->all_text_read = (config.flags & FLAG_ALL_TEXT_READ) != 0;
  // The limit is kept within 0 to 240: -5 becomes 0 and 500 becomes 240.
  rt->fps_limit = std::clamp(config.fps_limit, 0, 240);
  rt->data_dir = found->first;
  // A configured game wins even over another game's packs.
  rt->game_kind = configured_game(config.game).value_or(found->second);

  rt->music_roots = music_roots_for(rt->data_dir, game_root);

  const GameProfile& profile = game_profile(rt->game_kind);
  rt->frame_width = profile.screen_width;
  rt->frame_height = profile.screen_height;
  // Four bytes per pixel, zeroed, so the buffer has its full size before any frame is published.
  // The casts make the product a size_t rather than an int.
  rt->frame_rgba.assign(static_cast<std::size_t>(profile.screen_width) *
                            static_cast<std::size_t>(profile.screen_height) * 4,
                        0);

  // Filled without a lock because no other thread knows the mailbox yet.
  auto mailbox = std::make_shared<EngineMailbox>();
  mailbox->placeholders = build_placeholder_table(
      rt->data_dir, game_root, save_root,
      cache_root ? std::optional<fs::path>(*cache_root) : std::nullopt);
  mailbox->width = static_cast<std::uint32_t>(profile.screen_width);
  mailbox->height = static_cast<std::uint32_t>(profile.screen_height);
  mailbox->log_bridge = std::move(log_bridge);
  mailbox->game_kind = rt->game_kind;
  // Has to be read before the next line moves the mailbox pointer away.
  rt->layout = mailbox->layout;
  rt->mailbox = std::move(mailbox);
  return rt;
}

}  // namespace

PathRoots runtime_path_roots(const EngineRuntime& rt) {
  return PathRoots{rt.game_root, rt.data_dir, rt.save_root,
                   rt.cache_root ? std::optional<fs::path>(*rt.cache_root) : std::nullopt};
}

std::unique_ptr<EngineRuntime> create_runtime(const RuntimeConfig* config, HostLogBridge log_bridge,
                                              EngineRunner runner) {
  // No exception leaves this function; the caller gets null and, where it could be stored, the
  // reason as thread error.
  try {
    if (config == nullptr) {
      set_thread_error("Missing QVKovraConfig.");
      return nullptr;
    }
    return build_runtime(*config, std::move(log_bridge), std::move(runner));
  } catch (...) {
    // Building the message can throw as well, for example when memory is short.
    try {
      set_thread_error(fmt::format("Vusk create panicked: {}", panic_message(std::current_exception())));
    } catch (...) {
    }
    return nullptr;
  }
}

void set_last_error_c(EngineRuntime& rt, std::string_view text) {
  // Built before the lock is taken, so a failed allocation leaves the previous text in place.
  CString next(text);
  PoisonMutex::Guard guard = rt.error_c_lock.lock();
  rt.last_error_c.clear_text();
  rt.last_error_c = std::move(next);
}

void runtime_fault(EngineRuntime& rt, std::string_view message) noexcept {
  try {
    const std::string text = runtime_fault_text(message);
    log_to_ring(*rt.mailbox, 2, text);
    // A fault's message may name a file; the host sees it without the instance's root paths.
    rt.error_text = redact_log_line(*rt.mailbox, text);
    set_last_error_c(rt, *rt.error_text);
  } catch (...) {
    // Out of memory while reporting: the operation still fails with -1.
  }
}

namespace {

// Waits for the engine's first frame or its end. -1 (with the reason stored) when it ended first.
std::int32_t await_first_frame(EngineRuntime& rt) {
  EngineMailbox& mb = *rt.mailbox;
  // Fixed once, so wake-ups that bring no frame do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + START_WAIT;
  std::optional<std::string> failure;
  {
    PoisonMutex::Guard guard = lock_mailbox(mb);
    while (!mb.ready) {
      if (mb.exited) {
        // An engine may end without an error before its first frame; that is still a failed start
        // and needs a text.
        failure = mb.engine_error.value_or("engine exited during startup");
        break;
      }
      // No first frame within the time still counts as a start.
      if (mb.wakeup.wait_until(guard.unique(), deadline) == std::cv_status::timeout && !mb.ready &&
          !mb.exited) {
        break;
      }
      // The wait gives up the lock, so the poison state is checked anew after waking.
      guard.check(MAILBOX_POISONED);
    }
  }
  if (!failure) return 0;
  // Marks the instance as used up, while engine_thread stays set so that stop_engine can still
  // join it.
  rt.exited = true;
  rt.error_text = *failure;
  set_last_error_c(rt, *failure);
  return -1;
}

std::int32_t start_engine_locked(EngineRuntime& rt) {
  // A runtime whose engine ran already is not started again; as for a second start, nothing happens.
  if (rt.engine_thread || rt.exited) return 0;
  // Shared with the thread's closure, so the record outlives this function whatever the wait
  // brings.
  auto start = std::make_shared<EngineThreadStart>();
  start->startup = startup_record(rt);
  start->game_kind = rt.game_kind;
  start->mailbox = rt.mailbox;
  start->runner = rt.runner;

  // A configured rate of 0 is passed as 1 with the third argument false, so the player is not
  // built with a zero rate.
  const std::uint32_t rate = rt.sample_rate == 0 ? 1u : static_cast<std::uint32_t>(rt.sample_rate);
  start->player = std::make_unique<BgmPlayer>(rate, rt.music_roots, rt.sample_rate != 0, audio_log_sink(rt.mailbox));
  start->player->set_on_missing_track(missing_track_hook(rt.mailbox));
  rt.has_music = start->player->any_music_present();
  BgmShared& shared = *start->player->shared();
  // Settings made before the start live in rt and are copied before the thread exists. Volumes are
  // capped, so 1500 becomes 1000.
  shared.muted.store(rt.muted ? 1 : 0);
  shared.music_gain.store(std::min(rt.music_volume, 1000u));
  shared.sound_gain.store(std::min(rt.sound_volume, 1000u));
  shared.paused.store(rt.paused ? 1 : 0);
  // Has to be taken before the spawn, because the engine thread moves the player out of the
  // record.
  rt.player_shared = start->player->shared();

  auto spawned = NamedThread::spawn("kovra-engine", ENGINE_STACK_BYTES, [start] { engine_thread_main(*start); });
  if (!spawned) {
    // Neither engine_thread nor exited is set on this path, so a later start can try again.
    set_last_error_c(rt, fmt::format("spawn engine thread: {}", spawned.error()));
    return -1;
  }
  rt.engine_thread.emplace(std::move(spawned.value()));
  if (await_first_frame(rt) != 0) return -1;
  rt.started = true;
  publish_frame(rt, true);
  return 0;
}

}  // namespace

std::int32_t start_engine(EngineRuntime& rt) {
  PoisonMutex::Guard state = rt.state_lock.lock();
  return guarded(rt, [&] {
    if (start_engine_locked(rt) != 0) return -1;
    PoisonMutex::Guard audio = rt.audio_lock.lock();
    // Set only after a successful start, and under audio_lock, which guards this pointer wherever
    // it is read or reset here.
    rt.audio_shared = rt.player_shared;
    return 0;
  });
}

// Call with state_lock held, since engine_thread and exited are changed without locking here.
void stop_engine(EngineRuntime& rt) {
  {
    // A stop must reach the engine even through a poisoned lock.
    PoisonMutex::Guard guard = rt.mailbox->mailbox_lock.lock();
    // The request goes out in three forms: a flag under the mailbox lock, an atomic flag readable
    // without it, and a LEAVE input. The notification wakes a thread waiting on the mailbox.
    rt.mailbox->stop = true;
    rt.mailbox->step_context->stop.store(true, std::memory_order_relaxed);
    rt.mailbox->batches.push_back({EngineInput::of(EngineInput::Kind::LEAVE)});
    rt.mailbox->wakeup.notify_all();
  }
  // The exchange leaves engine_thread empty, so a second stop, such as a destroy after
  // stop_runtime, finds no thread to wait for.
  if (std::optional<NamedThread> thread = std::exchange(rt.engine_thread, std::nullopt)) {
    const auto deadline = std::chrono::steady_clock::now() + STOP_WAIT;
    while (!thread->finished() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(STOP_POLL);
    }
    if (thread->finished()) {
      thread->join();
    } else {
      log_to_ring(*rt.mailbox, 1, "engine thread did not stop within 5 s; detached");
      // The thread holds its start record and a share of the mailbox, so both stay alive after rt
      // is gone.
      thread->detach();
    }
  }
  // Also set when no engine ever ran, which turns a later start into a no-op.
  rt.exited = true;
}

void stop_runtime(EngineRuntime& rt) {
  PoisonMutex::Guard state = rt.state_lock.lock();
  (void)guarded(rt, [&] {
    write_log_file(rt);
    stop_engine(rt);
    PoisonMutex::Guard audio = rt.audio_lock.lock();
    rt.audio_shared.reset();
    return 0;
  });
}

void destroy_runtime(std::unique_ptr<EngineRuntime> rt) {
  if (!rt) return;
  try {
    {
      // This lock is released before state_lock is taken, which keeps the lock order, and the
      // audio pointer goes before the wait for the thread.
      PoisonMutex::Guard audio = rt->audio_lock.lock();
      rt->audio_shared.reset();
    }
    {
      PoisonMutex::Guard state = rt->state_lock.lock();
      stop_engine(*rt);
    }
  } catch (...) {
    // The runtime goes all the same.
  }
  // An engine thread left running keeps the mailbox but no longer reaches the host.
  rt->mailbox->host_log_open.store(false, std::memory_order_release);
}

void set_paused(EngineRuntime& rt, bool paused) {
  PoisonMutex::Guard state = rt.state_lock.lock();
  rt.paused = paused;
  // A held skip does not survive a pause and is not restored on resuming.
  if (paused) rt.skip_held = false;
  // Without a player the value waits in rt.paused until start_engine_locked applies it.
  if (rt.player_shared) rt.player_shared->paused.store(paused ? 1 : 0);
}

void release_all_input(EngineRuntime& rt) {
  {
    // Released before state_lock is taken, so the two are not nested.
    PoisonMutex::Guard touch = rt.touch_lock.lock();
    rt.touch.reset();
  }
  PoisonMutex::Guard state = rt.state_lock.lock();
  (void)guarded(rt, [&] {
    rt.input_queue.clear();
    rt.skip_held = false;
    PoisonMutex::Guard mailbox = lock_mailbox(*rt.mailbox);
    // Input can wait in two places, the queue of rt and the batches already in the mailbox;
    // clearing just one would let old input through.
    rt.mailbox->batches.clear();
    return 0;
  });
}

std::string status_text(EngineRuntime& rt) {
  // A stored instance error takes precedence over the ring's last error. The field is read without
  // locking, so state_lock must be held.
  if (rt.error_text) return *rt.error_text;
  return ring_last_error(*rt.mailbox);
}

namespace {

std::string text_of(EngineRuntime& rt) {
  // Returns a copy, so the comparison in last_error_text runs without the lock and
  // set_last_error_c can take it afterwards.
  PoisonMutex::Guard guard = rt.error_c_lock.lock();
  return std::string(rt.last_error_c.view());
}

}  // namespace

const char* last_error_text(EngineRuntime* rt) {
  // Without an instance, as after a failed creation, the reason is in the thread error.
  if (rt == nullptr) return thread_error();
  try {
    std::string text;
    {
      PoisonMutex::Guard state = rt->state_lock.lock();
      // An empty status leaves the stored C text alone, which preserves a spawn failure recorded
      // only there.
      text = status_text(*rt);
    }
    // A pointer handed out before stays valid while the text is the same.
    if (!text.empty() && text_of(*rt) != CString(text).view()) set_last_error_c(*rt, text);
  } catch (...) {
    // The previous text stays.
  }
  // The pointer refers to storage inside rt, so it is usable only until the text is replaced or
  // the instance destroyed.
  PoisonMutex::Guard guard = rt->error_c_lock.lock();
  return rt->last_error_c.c_str();
}

std::int32_t flush_runtime(EngineRuntime& rt) {
  PoisonMutex::Guard state = rt.state_lock.lock();
  return guarded(rt, [&] {
    write_log_file(rt);
    return 0;
  });
}

std::int32_t copy_state_document(EngineRuntime& rt, char* buffer, std::size_t capacity) {
  PoisonMutex::Guard state = rt.state_lock.lock();
  return guarded(rt, [&] {
    // Stays 0 without a started player or under a poisoned audio lock, so the document can still
    // be built.
    std::uint64_t frames_played = 0;
    {
      // Held just for this read and released before the document is built.
      PoisonMutex::Guard audio = rt.audio_lock.lock();
      if (!audio.poisoned() && rt.audio_shared) frames_played = rt.audio_shared->frames_played.load();
    }
    const std::string text = dump_json(build_state_document(rt, frames_played));
    return copy_text_out(text, buffer, capacity);
  });
}

}  // namespace kovra
