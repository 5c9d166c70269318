// The stand-in host: loads libkovra.so through the public header only, runs one game headless for a
// number of frames, drives it with an input script and writes what it shows (PNG), plays (WAV) and
// says (state document, page texts, text layout, log lines). Run with --help for the options.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "kovra-host/host_args.h"
#include "kovra-host/input_script.h"
#include "kovra-host/outputs.h"
#include "kovra/kovra_plugin.h"

namespace kovra_host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_BAD_ARGUMENT = 2;
constexpr int EXIT_SIGNALLED = 128;  // plus the signal's number
constexpr double FRAME_SECONDS = 1.0 / 60.0;
constexpr int FRAMES_PER_SECOND = 60;
constexpr std::chrono::nanoseconds FRAME_DURATION(1000000000 / FRAMES_PER_SECOND);
// How a paced run waits for music that a tick may have started (see Run::pull_first_frame): it
// pulls again every MUSIC_RETRY_WAIT for at most MUSIC_GIVE_UP, and pulls the rest of the frame's
// sound MUSIC_FILL_WAIT after the first sound came.
constexpr std::chrono::milliseconds MUSIC_RETRY_WAIT(2);
constexpr std::chrono::milliseconds MUSIC_GIVE_UP(250);
constexpr std::chrono::milliseconds MUSIC_FILL_WAIT(20);

// The signal that ended the run, 0 while none has.
std::atomic<int> interrupted{0};
// A recording must survive a double or triple Ctrl-C; a host stuck in a write must still be
// stoppable, and its WAV plays at any moment (see WavWriter).
constexpr int HARD_STOP_INTERRUPTS = 4;

// Takes the signals one at a time, in order, on a thread of its own.
void take_interrupts(sigset_t signals) {
  int signal = 0;
  for (int taken = 1; sigwait(&signals, &signal) == 0; ++taken) {
    if (taken == 1) interrupted = signal;
    if (taken < HARD_STOP_INTERRUPTS) {
      std::fputs("kovra-host: stopping; every output is written first (a fourth signal ends at once)\n", stderr);
      continue;
    }
    std::fputs("kovra-host: ending at once\n", stderr);
    std::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    std::raise(signal);
  }
}

// Ctrl-C, SIGTERM and SIGHUP end the run at the next frame, after which every output is written;
// the fourth of them received ends the process at once. Called before the library is loaded: each
// thread inherits the blocked signals, also one that the library starts as it loads, so that only
// the taker sees them, and no signal ever breaks into the library's threads or the writing of an
// output. A write to a pipe whose reader has gone (standard error read by a pager that quit, a
// FIFO output) then fails instead of ending the run.
void catch_interrupt() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(take_interrupts, signals).detach();
  std::signal(SIGPIPE, SIG_IGN);
}

// Where the engine's log lines and events go; the library may call from several threads at once.
// A log file opens only once the run has started, so that a run that does not start leaves it as it
// was: the lines logged until then are held, and go to standard error when the run does not start.
struct LogOutput {
  std::mutex mutex;
  std::FILE* file = stderr;
  bool holding = false;  ///< lines go to held until the log file opens
  std::string held;
  bool failed = false;  ///< a line could not be written

  static void log(void* user, std::int32_t level, const char* tag, const char* text) {
    const char* name = level <= KOVRA_LOG_INFO ? "info" : level == KOVRA_LOG_WARNING ? "warning" : "error";
    static_cast<LogOutput*>(user)->write(std::string("[") + tag + " " + name + "] " + text + "\n");
  }
  static void event(void* user, const char* name, const char* json) {
    static_cast<LogOutput*>(user)->write(std::string("[event ") + name + "] " + json + "\n");
  }

  void write(const std::string& line) {
    std::lock_guard<std::mutex> g(mutex);
    if (holding) {
      held += line;
    } else {
      put(line);
    }
  }

  /// Opens the log file and writes the lines held into it; false when it cannot be written (the
  /// lines held then go to standard error).
  bool open(const std::string& path) {
    std::lock_guard<std::mutex> g(mutex);
    holding = false;
    if (std::FILE* opened = std::fopen(path.c_str(), "wb"); opened != nullptr) {
      file = opened;
    } else {
      failed = true;
    }
    put(std::exchange(held, {}));
    return !failed;
  }

  /// The run did not start: the lines held go to standard error, and the log file is not opened.
  void to_standard_error() {
    std::lock_guard<std::mutex> g(mutex);
    holding = false;
    put(std::exchange(held, {}));
  }

 private:
  void put(const std::string& text) {
    if (std::fputs(text.c_str(), file) != EOF && std::fflush(file) == 0) return;
    // Standard error whose reader has gone costs the run nothing: it goes on without the lines.
    if (file != stderr || errno != EPIPE) failed = true;
  }
};

void say(const char* format, const std::string& text) { std::fprintf(stderr, format, text.c_str()); }

std::string read_file(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  ok = static_cast<bool>(in) || in.eof();
  return text.str();
}

// Copies a text out of the library through a copy slot, growing the buffer while it is too small.
template <typename Copy>
std::pair<std::int32_t, std::string> copy_text(Copy copy) {
  for (std::size_t size = 1 << 16; size <= (std::size_t{1} << 28); size *= 4) {
    std::vector<char> buffer(size);
    const std::int32_t r = copy(buffer.data(), static_cast<std::uint64_t>(size));
    if (r != KOVRA_BUFFER_TOO_SMALL) return {r, r > 0 ? std::string(buffer.data()) : std::string()};
  }
  return {KOVRA_BUFFER_TOO_SMALL, ""};
}

// Whether path can be written, without changing it and without opening it (a pipe's reader would
// see its end): an existing file is asked, a missing one made and removed again. Else the reason.
std::string unwritable_reason(const std::string& path) {
  if (::access(path.c_str(), W_OK) == 0) return "";
  if (errno != ENOENT) return std::strerror(errno);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // A link that leads nowhere is a file that is not there.
  if (fd < 0) return std::strerror(errno == EEXIST ? ENOENT : errno);
  ::close(fd);
  ::unlink(path.c_str());
  return "";
}

class Run {
 public:
  Run(const HostArgs& args, const PluginDescriptor& plugin, QVKovraCopyTextLayoutFn copy_layout,
      std::vector<ScriptAction> actions)
      : args_(args), plugin_(plugin), copy_layout_(copy_layout), actions_(std::move(actions)) {}

  /// Checks that every output can be written, changing none, and makes the --png-dir directory;
  /// false (said on standard error) when one cannot.
  bool check_outputs();
  /// Runs the started instance: opens the outputs written during the run (the earlier content of
  /// each goes only now), ticks and writes the outputs of its end. The exit status.
  int run(QVKovraInstance* instance);

 private:
  // What the state document tells of the sound: the music track the game plays (0 none) and the
  // frames pulled so far while there was music or a sound effect ("audio_frames").
  struct SoundFacts {
    std::int32_t track = 0;
    std::uint64_t played = 0;
  };

  void apply_actions(std::uint64_t frames_done);
  bool after_tick(std::uint64_t frames_done);
  bool pull_audio(std::uint64_t frames_done);
  std::int32_t pull_first_frame(std::uint64_t frames_done);
  bool pull_counted(const SoundFacts& before);
  std::optional<SoundFacts> sound_facts();
  bool open_outputs();
  bool note_page_text(std::uint64_t frames_done);
  bool keep_png(std::uint64_t frames_done);
  bool write_final_outputs();
  std::string empty_layout(std::uint64_t sequence);
  void progress(std::uint64_t frames_done, bool last);
  bool fail(const std::string& what) {
    say("kovra-host: %s\n", what);
    return false;
  }

  const HostArgs& args_;
  const PluginDescriptor& plugin_;
  QVKovraCopyTextLayoutFn copy_layout_;
  std::vector<ScriptAction> actions_;
  std::size_t next_action_ = 0;
  QVKovraInstance* instance_ = nullptr;
  WavWriter wav_;
  std::vector<std::int16_t> audio_;
  std::uint64_t audio_frames_ = 0;
  // Real-time pacing keeps the WAV the same from run to run (see pull_first_frame).
  const bool paced_ = !args_.wav.empty() && !args_.unpaced;
  std::int32_t last_track_ = 0;
  bool sounded_ = false;  ///< the last pull had music or a sound effect
  std::FILE* page_texts_ = nullptr;
  std::uint64_t page_serial_ = 0;
  Clock::time_point started_ = Clock::now();
  Clock::time_point last_report_ = started_;
  std::uint64_t last_report_step_ = 0;
};

bool Run::check_outputs() {
  for (const std::string* path : {&args_.png, &args_.state, &args_.layout, &args_.wav, &args_.page_texts, &args_.log}) {
    if (path->empty()) continue;
    if (const std::string why = unwritable_reason(*path); !why.empty()) return fail("cannot write " + *path + ": " + why);
  }
  std::error_code ec;
  if (!args_.png_dir.empty() && !fs::create_directories(args_.png_dir, ec) && ec) {
    return fail("cannot make " + args_.png_dir + ": " + ec.message());
  }
  return true;
}

bool Run::open_outputs() {
  if (!args_.wav.empty() && !wav_.open(args_.wav, static_cast<std::uint32_t>(args_.sample_rate))) {
    return fail("cannot write " + args_.wav + ": " + std::strerror(errno));
  }
  if (!args_.page_texts.empty()) {
    page_texts_ = std::fopen(args_.page_texts.c_str(), "wb");
    if (page_texts_ == nullptr) return fail("cannot write " + args_.page_texts + ": " + std::strerror(errno));
  }
  return true;
}

void Run::apply_actions(std::uint64_t frames_done) {
  for (; next_action_ < actions_.size() && actions_[next_action_].frame <= frames_done; ++next_action_) {
    const ScriptAction& a = actions_[next_action_];
    switch (a.kind) {
      case ScriptAction::Kind::COMMAND:
        if (plugin_.send_command(instance_, a.code, a.argument) != KOVRA_OK) {
          std::fprintf(stderr, "kovra-host: frame %llu: command %d refused\n",
                       static_cast<unsigned long long>(frames_done), a.code);
        }
        break;
      case ScriptAction::Kind::CLICK: {
        for (const std::int32_t action : {KOVRA_ACTION_PRESSED, KOVRA_ACTION_RELEASED}) {
          const InputEvent e{KOVRA_INPUT_POINTER_BUTTON, KOVRA_BUTTON_PRIMARY, action, a.x, a.y, 0.0f};
          plugin_.input_event(instance_, &e);
        }
        break;
      }
      case ScriptAction::Kind::KEY: {
        for (const std::int32_t action : {KOVRA_ACTION_PRESSED, KOVRA_ACTION_RELEASED}) {
          const InputEvent e{KOVRA_INPUT_KEY, static_cast<std::uint32_t>(a.code), action, 0.0f, 0.0f, 0.0f};
          plugin_.input_event(instance_, &e);
        }
        break;
      }
    }
  }
}

// The audio that belongs to the frames run so far.
bool Run::pull_audio(std::uint64_t frames_done) {
  const std::uint64_t due = frames_done * static_cast<std::uint64_t>(args_.sample_rate) / FRAMES_PER_SECOND;
  const auto frames = static_cast<std::int32_t>(due - audio_frames_);
  audio_.resize(static_cast<std::size_t>(frames) * 2);
  const std::int32_t first = paced_ ? pull_first_frame(frames_done) : 0;
  plugin_.render_audio(instance_, audio_.data() + 2 * first, 0, frames - first);
  audio_frames_ = due;
  return wav_.append(audio_.data(), static_cast<std::size_t>(frames)) || fail("cannot write " + args_.wav);
}

std::optional<Run::SoundFacts> Run::sound_facts() {
  const auto [r, text] = copy_text([&](char* out, std::uint64_t capacity) {
    return plugin_.copy_state_json(instance_, out, capacity);
  });
  constexpr std::string_view TRACK = "\"music_track\":";
  constexpr std::string_view PLAYED = "\"audio_frames\":";
  const std::size_t track = r == KOVRA_COPIED ? text.find(TRACK) : std::string::npos;
  const std::size_t played = r == KOVRA_COPIED ? text.find(PLAYED) : std::string::npos;
  if (track == std::string::npos || played == std::string::npos) return std::nullopt;
  return SoundFacts{std::atoi(text.c_str() + track + TRACK.size()),
                    std::strtoull(text.c_str() + played + PLAYED.size(), nullptr, 10)};
}

// Pulls one audio frame; whether it was counted as sound, that is: it consumed music or a sound
// effect. A pull that found neither consumed nothing, so pulling again loses nothing.
bool Run::pull_counted(const SoundFacts& before) {
  plugin_.render_audio(instance_, audio_.data(), 0, 1);
  const std::optional<SoundFacts> after = sound_facts();
  return !after || after->played != before.played;
}

// A paced run pulls a frame's sound once the frame's 1/60 s is over. A tick that starts a track
// empties the music's ring, which the track's decoder thread then fills; a pull before its first
// hand-off would find silence where music belongs, at places that differ from run to run. So the
// frame's first audio frame is pulled alone, and pulled again while it counted as no sound and music
// may be on its way (the state document names another track, or the last pull had sound, after
// which the game may play its track again), for at most MUSIC_GIVE_UP. The document does not tell
// how much the decoder has handed over, nor whether the counted frame held music or only a sound
// effect: after waiting for the first sound, the rest is pulled MUSIC_FILL_WAIT later. Returns the
// audio frames pulled (0 or 1).
std::int32_t Run::pull_first_frame(std::uint64_t frames_done) {
  const std::optional<SoundFacts> before = sound_facts();
  const bool new_track = before && before->track > 0 && before->track != last_track_;
  if (before) last_track_ = before->track;
  std::this_thread::sleep_until(started_ +
                                std::chrono::duration_cast<Clock::duration>(frames_done * FRAME_DURATION));
  if (!before) return 0;
  const bool music_due = new_track || sounded_;
  const Clock::time_point give_up = Clock::now() + MUSIC_GIVE_UP;
  for (bool waited = new_track;; waited = true) {
    sounded_ = pull_counted(*before);
    if (sounded_) {
      if (waited) std::this_thread::sleep_for(MUSIC_FILL_WAIT);
      return 1;
    }
    if (!music_due || interrupted || Clock::now() >= give_up) return 0;
    std::this_thread::sleep_for(MUSIC_RETRY_WAIT);
  }
}

bool Run::note_page_text(std::uint64_t frames_done) {
  std::uint64_t serial = 0;
  // A call without a buffer tells the serial alone: the text is copied only when it is new.
  if (plugin_.copy_page_text(instance_, &serial, nullptr, 0, nullptr, 0) == KOVRA_NOTHING || serial == page_serial_) {
    return true;
  }
  const auto [r, text] = copy_text([&](char* out, std::uint64_t capacity) {
    return plugin_.copy_page_text(instance_, &serial, nullptr, 0, out, capacity);
  });
  if (r != KOVRA_COPIED) return true;
  page_serial_ = serial;
  std::fprintf(page_texts_, "--- page text %llu at frame %llu\n%s\n", static_cast<unsigned long long>(serial),
               static_cast<unsigned long long>(frames_done), text.c_str());
  return std::fflush(page_texts_) == 0 || fail("cannot write " + args_.page_texts);
}

bool Run::keep_png(std::uint64_t frames_done) {
  FrameView frame{};
  const std::string path = (fs::path(args_.png_dir) / frame_png_name(frames_done)).string();
  return plugin_.get_frame(instance_, &frame) != KOVRA_COPIED || write_png(path, frame) || fail("cannot write " + path);
}

// A new page text, a PNG when one is due, and the audio up to the frame's time. False on a write
// error.
bool Run::after_tick(std::uint64_t frames_done) {
  bool ok = true;
  if (page_texts_ != nullptr) ok = note_page_text(frames_done) && ok;
  if (args_.png_every != 0 && frames_done % args_.png_every == 0) ok = keep_png(frames_done) && ok;
  if (!args_.wav.empty()) ok = pull_audio(frames_done) && ok;
  return ok;
}

bool Run::write_final_outputs() {
  bool ok = true;
  if (!args_.png.empty()) {
    FrameView frame{};
    if (plugin_.get_frame(instance_, &frame) != KOVRA_COPIED) {
      ok = fail("no frame to write to " + args_.png);
    } else if (!write_png(args_.png, frame)) {
      ok = fail("cannot write " + args_.png);
    }
  }
  if (!args_.state.empty()) {
    const auto [r, text] = copy_text([&](char* out, std::uint64_t capacity) {
      return plugin_.copy_state_json(instance_, out, capacity);
    });
    if (r != KOVRA_COPIED) {
      ok = fail("no state document: " + std::string(plugin_.last_error(instance_)));
    } else if (!write_text_file(args_.state, text)) {
      ok = fail("cannot write " + args_.state);
    }
  }
  if (!args_.layout.empty()) {
    std::uint64_t sequence = 0;
    auto [r, text] = copy_text([&](char* out, std::uint64_t capacity) {
      return copy_layout_(instance_, &sequence, out, capacity);
    });
    if (r == KOVRA_NOTHING) text = empty_layout(sequence);
    if (r < 0) {
      ok = fail("no text layout");
    } else if (!write_text_file(args_.layout, text)) {
      ok = fail("cannot write " + args_.layout);
    }
  }
  return ok;
}

// The layout document of a screen that shows no text (before the game's first text, say): no
// blocks, on the frame's canvas.
std::string Run::empty_layout(std::uint64_t sequence) {
  StatusInfo status{};
  plugin_.get_video_info(instance_, &status);
  return "{\"schema\":1,\"sequence\":" + std::to_string(sequence) + ",\"canvas_width\":" +
         std::to_string(status.width) + ",\"canvas_height\":" + std::to_string(status.height) + ",\"blocks\":[]}";
}

void Run::progress(std::uint64_t frames_done, bool last) {
  if (args_.quiet) return;
  const Clock::time_point now = Clock::now();
  if (!last && now - last_report_ < std::chrono::seconds(1)) return;
  StatusInfo status{};
  plugin_.get_video_info(instance_, &status);
  // The last line gives the rate of the whole run, the others that since the previous line.
  const double seconds = std::chrono::duration<double>(now - (last ? started_ : last_report_)).count();
  const std::uint64_t steps = status.engine_step - (last ? 0 : last_report_step_);
  const double rate = seconds > 0 ? static_cast<double>(steps) / seconds : 0.0;
  std::fprintf(stderr, "kovra-host: %s%llu/%llu frames, %llu engine steps, %.0f engine steps/s\n",
               last ? "done: " : "", static_cast<unsigned long long>(frames_done),
               static_cast<unsigned long long>(args_.frames), static_cast<unsigned long long>(status.engine_step),
               rate);
  last_report_ = now;
  last_report_step_ = status.engine_step;
}

int Run::run(QVKovraInstance* instance) {
  instance_ = instance;
  if (!open_outputs()) return EXIT_FAILED;
  if (args_.unpaced && !args_.wav.empty()) {
    say("kovra-host: %s\n", "--unpaced: the WAV may hold silence where the music was not decoded in time");
  }
  int rc = 0;
  std::uint64_t frames_done = 0;
  started_ = Clock::now();
  last_report_ = started_;
  while (frames_done < args_.frames && !interrupted) {
    apply_actions(frames_done);
    const std::int32_t t = plugin_.tick(instance_, FRAME_SECONDS);
    ++frames_done;
    if (!after_tick(frames_done)) rc = EXIT_FAILED;
    progress(frames_done, false);
    if (t == KOVRA_TICK_ENDED) {
      say("kovra-host: %s\n", "the game ended");
      break;
    }
    if (t < 0) {
      say("kovra-host: tick failed: %s\n", plugin_.last_error(instance_));
      rc = EXIT_FAILED;
    }
    if (rc != 0) break;
  }
  if (!write_final_outputs() && rc == 0) rc = EXIT_FAILED;
  progress(frames_done, true);
  if (!wav_.close() && !fail("cannot write " + args_.wav) && rc == 0) rc = EXIT_FAILED;
  if (page_texts_ != nullptr && std::fclose(page_texts_) != 0 && !fail("cannot write " + args_.page_texts) && rc == 0) {
    rc = EXIT_FAILED;
  }
  page_texts_ = nullptr;
  if (const int signal = interrupted; signal != 0) {
    std::fprintf(stderr, "kovra-host: interrupted (%s) after %llu frames\n", strsignal(signal),
                 static_cast<unsigned long long>(frames_done));
    rc = EXIT_SIGNALLED + signal;
  }
  return rc;
}

// Prints the probe's document of dir; 0 when dir holds a complete game.
int print_probe(const PluginDescriptor& plugin, const std::string& dir) {
  std::int32_t status = KOVRA_PROBE_NO_GAME;
  const auto [r, text] = copy_text([&](char* out, std::uint64_t capacity) {
    status = plugin.probe_game_dir(dir.c_str(), nullptr, out, capacity);
    return status == KOVRA_BUFFER_TOO_SMALL ? status : KOVRA_COPIED;
  });
  if (r != KOVRA_COPIED) {
    say("kovra-host: %s\n", "the probe's document is too large");
    return EXIT_FAILED;
  }
  if (std::printf("%s\n", text.c_str()) < 0 || std::fflush(stdout) != 0) return EXIT_FAILED;
  return status == KOVRA_PROBE_COMPLETE ? 0 : EXIT_FAILED;
}

int host_main(int argc, char** argv) {
  const ParsedArgs parsed = parse_args(argc, argv, KOVRA_DEFAULT_LIBRARY);
  if (!parsed.args) {
    std::fprintf(stderr, "kovra-host: %s (see %s --help)\n", parsed.error.c_str(), argv[0]);
    return EXIT_BAD_ARGUMENT;
  }
  const HostArgs& args = *parsed.args;
  if (args.help) {
    std::fputs(usage(argv[0]).c_str(), stdout);
    return 0;
  }
  std::vector<ScriptAction> actions;
  if (!args.script.empty()) {
    bool read = false;
    const std::string text = read_file(args.script, read);
    const ParsedScript script = parse_script(text, args.script);
    if (!read || !script.error.empty()) {
      say("kovra-host: %s\n", read ? script.error : "cannot read " + args.script);
      return EXIT_BAD_ARGUMENT;
    }
    actions = script.actions;
  }

  // From here on, a signal ends the run with every output written.
  if (args.probe.empty()) catch_interrupt();
  void* library = dlopen(args.library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    say("kovra-host: cannot load %s\n", args.library + ": " + dlerror());
    return EXIT_FAILED;
  }
  auto entry = reinterpret_cast<QVKovraPluginEntryFn>(dlsym(library, KOVRA_PLUGIN_ENTRY_SYMBOL));
  auto copy_layout = reinterpret_cast<QVKovraCopyTextLayoutFn>(dlsym(library, KOVRA_COPY_TEXT_LAYOUT_SYMBOL));
  if (entry == nullptr || copy_layout == nullptr) {
    say("kovra-host: %s is no kovra plugin\n", args.library);
    return EXIT_FAILED;
  }
  const PluginDescriptor& plugin = *entry();
  if (!args.probe.empty()) return print_probe(plugin, args.probe);

  // The library wants absolute roots.
  const std::string game_root = root_path(args.game_dir);
  const std::string save_root = root_path(args.save_dir);
  // Until the run starts, no output file is changed: a run that does not start leaves each as it was.
  Run run(args, plugin, copy_layout, std::move(actions));
  if (!run.check_outputs()) return EXIT_FAILED;
  // Static: a detached engine thread may still log while the process ends.
  static LogOutput log;
  log.holding = !args.log.empty();
  // The log file starts with what runs.
  if (log.holding) log.write("[kovra-host] " + game_root + ", saves in " + save_root + "\n");
  const std::string cache_root = args.cache_dir.empty() ? "" : root_path(args.cache_dir);
  std::error_code cache_error;
  if (!cache_root.empty() && !fs::create_directories(cache_root, cache_error) && cache_error) {
    // The engine passes over a cache root it cannot make, and then keeps no log file.
    say("kovra-host: %s\n", "cannot make " + args.cache_dir + ": " + cache_error.message() +
                                 "; the engine's log file " + ENGINE_LOG_FILE + " is not kept");
  }
  QVKovraConfig config{};
  config.game_root = game_root.c_str();
  config.save_root = save_root.c_str();
  config.cache_root = cache_root.empty() ? nullptr : cache_root.c_str();
  config.game_id = args.game_id.empty() ? nullptr : args.game_id.c_str();
  config.options_json = args.options_json.empty() ? nullptr : args.options_json.c_str();
  config.sample_rate = args.sample_rate;
  HostCallbacks callbacks{};
  callbacks.user_data = &log;
  callbacks.log = LogOutput::log;
  callbacks.event = LogOutput::event;

  int rc = EXIT_FAILED;
  QVKovraInstance* instance = plugin.create_instance(&config, &callbacks);
  if (instance == nullptr) {
    log.to_standard_error();
    say("kovra-host: create failed: %s\n", plugin.last_error(nullptr));
  } else if (plugin.start_instance(instance) != KOVRA_OK) {
    log.to_standard_error();
    say("kovra-host: start failed: %s\n", plugin.last_error(instance));
    // No stop: it would write the engine's log file over the last run's.
    plugin.destroy_instance(instance);
  } else {
    // The run has started: the log file's earlier content goes now (its failure is said below).
    if (args.log.empty() || log.open(args.log)) rc = run.run(instance);
    plugin.stop_instance(instance);
    plugin.destroy_instance(instance);
  }
  // The library stays loaded: a detached engine thread may still log through the callbacks.
  std::lock_guard<std::mutex> g(log.mutex);
  if (log.file != stderr) {
    if (std::fclose(log.file) != 0) log.failed = true;
    log.file = stderr;
  }
  if (log.failed) {
    say("kovra-host: cannot write %s\n", args.log.empty() ? "the log to standard error" : args.log);
    if (rc == 0) rc = EXIT_FAILED;
  }
  return rc;
}

}  // namespace
}  // namespace kovra_host

int main(int argc, char** argv) { return kovra_host::host_main(argc, argv); }
