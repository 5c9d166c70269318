#include "kovra-host/host_args.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kovra_host {

namespace fs = std::filesystem;

std::string frame_png_name(std::uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
  return name;
}

// weakly_canonical follows each link before the ".." after it, as the system does (a lexical form
// would take "b/link/.." for "b"), and keeps a missing tail, a SAVE_DIR that the library makes. A
// path it cannot resolve (a loop of links) stays as given, for the library to refuse.
std::string root_path(const std::string& dir) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(dir, ec);
  const fs::path resolved = fs::weakly_canonical(absolute, ec);
  return (ec ? absolute : resolved).string();
}

std::string usage(const char* program) {
  return std::string("usage: ") + program + R"( [OPTIONS] GAME_DIR SAVE_DIR
       )" + program + R"( [--library PATH] --probe DIR

Runs the game in GAME_DIR headless through libkovra.so for a number of frames of 1/60 s and
writes what it shows, plays and says. Bookmarks go to SAVE_DIR (created when missing).
Every output is checked before the run starts. Two that would write one file (also through a
link, a picture that --png-dir writes or the engine's log file in --cache-dir) are a bad argument,
unless that file is a character device such as /dev/null; so is an output on the script, on the
library or on a file that exists inside GAME_DIR. No file is changed before the run starts: a run that ends
before its first frame (a bad argument, an output that cannot be written, a directory that cannot
be made, a game the library does not start) leaves each as it was, and what the engine logged goes
to standard error. Standard error whose reader has gone (a pager that quit, a `| head`) costs
nothing: the run goes on without its lines and writes every output.

With --wav the run is paced to real time (60 frames a second), and after a frame that may have
started a music track the host waits for the track's first sound (a quarter of a second at most)
before it pulls the frame's sound: the same game and script then give the same WAV on every run,
with no gap the game did not ask for. Without --wav, or with --unpaced, the run goes as fast as the
machine goes.

Options:
  -n, --frames N          frames to run, 0..100000000 (default 600); the run ends earlier
                          when the game ends
  -s, --script FILE       input script (below)
      --png FILE          the last frame as a PNG picture
      --png-dir DIR       a PNG every --png-every frames into DIR (frame-NNNNNN.png)
      --png-every N       1..100000000 (default 60)
      --wav FILE          the audio pulled through render_audio, as a 16-bit stereo WAV
      --unpaced           with --wav: not paced; the WAV may then hold silence where the
                          music had not been decoded yet, and differ from run to run
      --rate HZ           audio sample rate, 8000..192000 (default 48000)
      --state FILE        the engine state document (JSON) at the end
      --page-texts FILE   each page text as it latches, headed by its serial and frame
      --layout FILE       the text layout (JSON) at the end, with no blocks before the
                          game's first text
      --log FILE          the engine's log lines and events into FILE (default: standard error)
      --cache-dir DIR     the instance's cache root, where it keeps kovra_log.log
      --game ID           mirelo, dravoli or palvane (default: detected from GAME_DIR)
      --options JSON      the options JSON object, e.g. '{"effects":false}'
      --library PATH      the library to load (default: the libkovra.so of this build)
      --probe DIR         prints the probe's JSON document of DIR and runs nothing; exit
                          status 0 when DIR holds a complete game, 1 when not
  -q, --quiet             no progress lines on standard error (errors and refused commands
                          are still said)
  -h, --help              this text

Input script: one action a line, applied after FRAME frames have run (0: before the first);
blank lines are skipped, and a '#' at the start of a word begins a comment up to the end of the
line.
  FRAME command NAME|CODE [ARGUMENT]  a host command: advance, menu, skip_to_choice, skip_held,
                                      auto_mode, auto_speed, toggle_window, up, down, choice,
                                      previous_choice, mute, fps_limit, screenshot, music_volume,
                                      sound_volume, nothing, force_skip, frame_multiplier, leave
  FRAME click X Y                     pointer press and release at frame pixel X, Y
  FRAME key NAME|USAGE                key press and release: return, escape, backspace, space,
                                      up, down, pageup, pagedown, s, 1..9, or a USB HID usage

Exit status: 0 done, 1 the library failed or an output could not be written (also the log),
2 a bad argument, 128 + the signal's number after Ctrl-C (130), SIGHUP (129) or SIGTERM (143).
The first of those signals ends the run at the next frame, and every output is written as at the
end of a run; a second or a third changes nothing (each is acknowledged on standard error). A
fourth received ends the process at once (for a run that hangs): the WAV then plays all the sound
pulled so far, as its header is brought up to date after every frame, and the other outputs may
be missing. Signals sent back to back may arrive as one (the system merges a signal sent while
the same one is pending): SIGQUIT (Ctrl-\) or SIGKILL ends a hung run for certain.
)";
}

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

template <typename T>
std::optional<T> whole_number(std::string_view text, T min, T max) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
  return value;
}

bool is_directory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Why the directory's list of files cannot be read, empty when it can: the library would look for
// no game in it.
std::string unreadable_reason(const std::string& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  return ec ? ec.message() : "";
}

// An output file needs an existing directory to go into.
std::string check_output_file(std::string_view option, const std::string& path) {
  if (path.empty()) return "";
  const fs::path parent = fs::path(path).parent_path();
  if (is_directory(path)) return std::string(option) + ": " + path + " is a directory";
  if (!parent.empty() && !is_directory(parent.string())) {
    return std::string(option) + ": no directory " + parent.string();
  }
  return "";
}

struct Output {
  std::string_view option;
  const std::string* path;
  bool directory;
};

// A file as the system finds it: where it lies with every link resolved, and which file on disk it
// is when it exists.
struct FileId {
  std::string_view option;
  std::string path;  ///< as given, or as the option's directory makes it
  fs::path resolved;
  std::optional<std::pair<dev_t, ino_t>> inode;
  bool device = false;  ///< a character device
};

// A chain of links longer than this is refused by the system too.
constexpr int MAX_LINKS = 40;

// The path made absolute with every link resolved, a dangling one at its end too: where writing to
// it creates the file. As the system does, a link is followed before the ".." after it
// (weakly_canonical resolves the parts that exist through the system). A path that cannot be
// resolved (a loop of links) stays as given.
fs::path resolved_path(const fs::path& path) {
  std::error_code ec;
  fs::path at = fs::absolute(path, ec);
  for (int links = 0; links < MAX_LINKS && !ec; ++links) {
    // A dangling link at the end is left by weakly_canonical.
    const fs::path canonical = fs::weakly_canonical(at, ec);
    if (ec) break;
    std::error_code missing;
    if (!fs::is_symlink(fs::symlink_status(canonical, missing))) return canonical;
    const fs::path target = fs::read_symlink(canonical, ec);
    if (ec) return canonical;
    at = canonical.parent_path() / target;
  }
  return at;
}

FileId file_id(std::string_view option, const fs::path& path) {
  FileId id{option, path.string(), resolved_path(path), std::nullopt};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    id.inode = std::pair{st.st_dev, st.st_ino};
    id.device = S_ISCHR(st.st_mode);
  }
  return id;
}

// Whether writing a and b writes one file twice. A character device loses nothing written to it
// twice.
bool same_file(const FileId& a, const FileId& b) {
  return !a.device && (a.path == b.path || a.resolved == b.resolved || (a.inode && a.inode == b.inode));
}

// Two paths as given that differ are both named: through a link, either may look like another file.
std::string clash(const FileId& a, const FileId& b) {
  const std::string both = std::string(a.option) + " and " + std::string(b.option) + " name the same ";
  if (a.path == b.path) return both + "path " + a.path;
  return both + "file: " + a.path + " and " + b.path + (a.resolved == b.resolved ? "" : " are links to one file");
}

// The frame whose picture --png-dir writes under name, when the run writes one.
std::optional<std::uint64_t> frame_of_png(const HostArgs& a, const std::string& name) {
  constexpr std::string_view PREFIX = "frame-";
  if (!name.starts_with(PREFIX)) return std::nullopt;
  const std::string_view digits = std::string_view(name).substr(PREFIX.size(), name.find('.') - PREFIX.size());
  const std::optional<std::uint64_t> frame = whole_number<std::uint64_t>(digits, a.png_every, a.frames);
  if (!frame || *frame % a.png_every != 0 || frame_png_name(*frame) != name) return std::nullopt;
  return frame;
}

using Pictures = std::vector<std::pair<FileId, std::uint64_t>>;

// The pictures in --png-dir that the run writes again, with their frames: a link among them leads
// the picture elsewhere, a hard link makes it another name's file too.
Pictures existing_pictures(const HostArgs& a) {
  Pictures pictures;
  std::error_code ec;
  for (auto it = fs::directory_iterator(a.png_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::optional<std::uint64_t> frame = frame_of_png(a, it->path().filename().string());
    if (frame) pictures.emplace_back(file_id("--png-dir", it->path()), *frame);
  }
  return pictures;
}

// Whether one of the files is a picture that --png-dir writes.
std::string check_png_dir(const HostArgs& a, const Pictures& existing, std::span<const FileId> files) {
  const fs::path dir = resolved_path(a.png_dir);
  for (const FileId& file : files) {
    std::optional<std::uint64_t> frame;
    if (file.resolved.parent_path() == dir) frame = frame_of_png(a, file.resolved.filename().string());
    for (const auto& [picture, written] : existing) {
      if (!frame && same_file(file, picture)) frame = written;
    }
    if (frame) {
      return std::string(file.option) + " and --png-dir name the same file " + file.path + ": the picture of frame " +
             std::to_string(*frame);
    }
  }
  return "";
}

// Whether two pictures that --png-dir writes are one file: a link from one to another, which
// need not exist yet, or two links to one file.
std::string check_pictures(const HostArgs& a, const Pictures& existing) {
  const fs::path dir = resolved_path(a.png_dir);
  std::map<fs::path, std::uint64_t> by_path;
  std::map<std::pair<dev_t, ino_t>, std::uint64_t> by_inode;
  for (const auto& [picture, frame] : existing) {
    if (picture.device) continue;
    std::optional<std::uint64_t> other;
    if (picture.resolved.parent_path() == dir) other = frame_of_png(a, picture.resolved.filename().string());
    if (other == frame) other.reset();
    if (const auto [at, added] = by_path.emplace(picture.resolved, frame); !other && !added) other = at->second;
    if (picture.inode) {
      if (const auto [at, added] = by_inode.emplace(*picture.inode, frame); !other && !added) other = at->second;
    }
    if (other) {
      const auto [first, second] = std::minmax(frame, *other);
      return "--png-dir writes one file twice: the pictures of frames " + std::to_string(first) + " and " +
             std::to_string(second) + ", " + (fs::path(a.png_dir) / frame_png_name(first)).string() + " and " +
             (fs::path(a.png_dir) / frame_png_name(second)).string();
    }
  }
  return "";
}

// Whether path lies inside dir; both resolved.
bool inside(const fs::path& dir, const fs::path& path) {
  const auto [d, p] = std::mismatch(dir.begin(), dir.end(), path.begin(), path.end());
  return d == dir.end() && p != path.end();
}

// An output must not write over what the run reads: the script, the library and the files in
// GAME_DIR. GAME_DIR, however big, is not walked: its files are those that exist inside it once
// links are resolved.
std::string check_inputs(const HostArgs& a, const Pictures& pictures, std::span<const FileId> files) {
  std::vector<FileId> inputs = {file_id("--library", a.library)};
  if (!a.script.empty()) inputs.push_back(file_id("--script", a.script));
  for (const FileId& file : files) {
    for (const FileId& input : inputs) {
      if (same_file(file, input)) return clash(file, input);
    }
  }
  if (!a.png_dir.empty()) {
    if (std::string error = check_png_dir(a, pictures, inputs); !error.empty()) return error;
  }
  const fs::path game = resolved_path(a.game_dir);
  std::vector<const FileId*> outputs;
  for (const FileId& file : files) outputs.push_back(&file);
  for (const auto& [picture, frame] : pictures) outputs.push_back(&picture);
  for (const FileId* output : outputs) {
    if (output->inode && inside(game, output->resolved)) {
      return std::string(output->option) + " and GAME_DIR name the same file " + output->path + ": a file in GAME_DIR";
    }
  }
  return "";
}

// Two outputs that write one file would write over each other; only a directory may be shared.
// The files that a directory option makes count: the engine's log file in --cache-dir and the
// pictures of --png-dir. No output may write over an input either.
std::string check_distinct(const HostArgs& a, std::span<const Output> outputs) {
  std::vector<std::pair<FileId, bool>> given;  // with whether it is a directory
  std::vector<FileId> files;
  for (const Output& output : outputs) {
    if (output.path->empty()) continue;
    const FileId id = file_id(output.option, *output.path);
    for (const auto& [earlier, directory] : given) {
      if (!(directory && output.directory) && same_file(earlier, id)) return clash(earlier, id);
    }
    given.emplace_back(id, output.directory);
    if (!output.directory) files.push_back(id);
  }
  if (!a.cache_dir.empty()) {
    const FileId engine_log = file_id("--cache-dir", fs::path(a.cache_dir) / ENGINE_LOG_FILE);
    for (const FileId& file : files) {
      if (same_file(file, engine_log)) return clash(file, engine_log) + ", the engine's log file";
    }
    files.push_back(engine_log);
  }
  const Pictures pictures = a.png_dir.empty() ? Pictures() : existing_pictures(a);
  if (!a.png_dir.empty()) {
    if (std::string error = check_png_dir(a, pictures, files); !error.empty()) return error;
    if (std::string error = check_pictures(a, pictures); !error.empty()) return error;
  }
  return check_inputs(a, pictures, files);
}

constexpr std::array<std::string_view, 8> GAME_IDS = {"mirelo", "mirello", "gosr1", "dravoli",
                                                      "gosr2",  "palvane", "pal vane", "gosr3"};

std::string check(const HostArgs& a) {
  if (!is_directory(a.game_dir)) return "GAME_DIR: no directory " + a.game_dir;
  if (std::string why = unreadable_reason(a.game_dir); !why.empty()) return "GAME_DIR: cannot read " + a.game_dir + ": " + why;
  std::error_code ec;
  if (fs::exists(a.save_dir, ec) && !is_directory(a.save_dir)) return "SAVE_DIR: " + a.save_dir + " is no directory";
  if (!a.cache_dir.empty() && fs::exists(a.cache_dir, ec) && !is_directory(a.cache_dir)) {
    return "--cache-dir: " + a.cache_dir + " is no directory";
  }
  if (!a.game_id.empty() && std::find(GAME_IDS.begin(), GAME_IDS.end(), lower(a.game_id)) == GAME_IDS.end()) {
    return "--game: unknown game " + a.game_id + " (mirelo, dravoli or palvane)";
  }
  if (!a.options_json.empty() && (a.options_json.front() != '{' || a.options_json.back() != '}')) {
    return "--options: not a JSON object: " + a.options_json;
  }
  if (!a.script.empty() && !fs::is_regular_file(a.script, ec)) return "--script: no file " + a.script;
  if (!a.png_dir.empty() && fs::exists(a.png_dir, ec) && !is_directory(a.png_dir)) {
    return "--png-dir: " + a.png_dir + " is no directory";
  }
  if (a.png_every != 0 && a.png_dir.empty()) return "--png-every: needs --png-dir";
  const std::array<Output, 8> outputs = {{{"--png", &a.png, false},
                                          {"--wav", &a.wav, false},
                                          {"--state", &a.state, false},
                                          {"--page-texts", &a.page_texts, false},
                                          {"--layout", &a.layout, false},
                                          {"--log", &a.log, false},
                                          {"--png-dir", &a.png_dir, true},
                                          {"--cache-dir", &a.cache_dir, true}}};
  for (const Output& output : outputs) {
    if (output.directory) continue;
    if (std::string error = check_output_file(output.option, *output.path); !error.empty()) return error;
  }
  return check_distinct(a, outputs);
}

}  // namespace

ParsedArgs parse_args(int argc, char** argv, const std::string& default_library) {
  HostArgs a;
  a.library = default_library;
  std::vector<std::string> positional;
  // Options with a value, and where each value goes once it is checked.
  using Setter = std::function<std::string(const std::string&)>;
  auto text_into = [](std::string& field) {
    return Setter([&field](const std::string& v) {
      if (v.empty()) return std::string("an empty value");
      field = v;
      return std::string();
    });
  };
  auto number_into = [](auto& field, auto min, auto max) {
    return Setter([&field, min, max](const std::string& v) {
      const auto n = whole_number<std::remove_reference_t<decltype(field)>>(v, min, max);
      if (!n) return "not a whole number in " + std::to_string(min) + ".." + std::to_string(max) + ": " + v;
      field = *n;
      return std::string();
    });
  };
  constexpr std::uint64_t MAX_FRAMES = 100000000;
  const std::vector<std::pair<std::vector<std::string_view>, Setter>> valued = {
      {{"-n", "--frames"}, number_into(a.frames, std::uint64_t{0}, MAX_FRAMES)},
      {{"-s", "--script"}, text_into(a.script)},
      {{"--png"}, text_into(a.png)},
      {{"--png-dir"}, text_into(a.png_dir)},
      {{"--png-every"}, number_into(a.png_every, std::uint64_t{1}, MAX_FRAMES)},
      {{"--wav"}, text_into(a.wav)},
      {{"--rate"}, number_into(a.sample_rate, std::int32_t{8000}, std::int32_t{192000})},
      {{"--state"}, text_into(a.state)},
      {{"--page-texts"}, text_into(a.page_texts)},
      {{"--layout"}, text_into(a.layout)},
      {{"--log"}, text_into(a.log)},
      {{"--cache-dir"}, text_into(a.cache_dir)},
      {{"--game"}, text_into(a.game_id)},
      {{"--options"}, text_into(a.options_json)},
      {{"--library"}, text_into(a.library)},
      {{"--probe"}, text_into(a.probe)},
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      a.help = true;
      return {a, ""};
    }
    if (arg == "-q" || arg == "--quiet") {
      a.quiet = true;
      continue;
    }
    if (arg == "--unpaced") {
      a.unpaced = true;
      continue;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    std::optional<std::string> value;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.erase(eq);
    }
    const auto option = std::find_if(valued.begin(), valued.end(), [&](const auto& entry) {
      return std::find(entry.first.begin(), entry.first.end(), arg) != entry.first.end();
    });
    if (option == valued.end()) return {std::nullopt, "unknown option " + arg};
    if (!value) {
      if (i + 1 >= argc) return {std::nullopt, arg + " needs a value"};
      value = argv[++i];
    }
    if (std::string error = option->second(*value); !error.empty()) return {std::nullopt, arg + ": " + error};
  }
  if (!a.probe.empty()) {
    if (!positional.empty()) return {std::nullopt, "--probe takes no GAME_DIR or SAVE_DIR"};
    return {a, ""};
  }
  if (positional.size() != 2) {
    return {std::nullopt, positional.size() < 2 ? "GAME_DIR and SAVE_DIR are needed"
                                                : "unexpected argument " + positional[2]};
  }
  a.game_dir = positional[0];
  a.save_dir = positional[1];
  if (!a.png_dir.empty() && a.png_every == 0) a.png_every = 60;
  if (std::string error = check(a); !error.empty()) return {std::nullopt, error};
  return {a, ""};
}

}  // namespace kovra_host
