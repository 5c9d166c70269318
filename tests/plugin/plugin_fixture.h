#pragma once
// Fixtures of the host-interface tests: game directories written on the spot, and a scripted engine
// that runs on the engine thread in place of a game, presenting frames the test describes and
// recording every input it is handed.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/games/game_registry.h"
#include "core/screen/display.h"
#include "plugin/runtime.h"
#include "support/font_writer.h"
#include "support/temp_game_dir.h"
#include "support/vuskpack_writer.h"

namespace kovra {

/// An input prints as its kind and what it carries, so that a failed comparison of batches reads.
inline void PrintTo(const EngineInput& in, std::ostream* os) {
  static constexpr const char* NAMES[] = {"pointer", "click", "cancel", "toggle_window", "skip_to_choice",
                                          "force_skip", "up", "down", "choice", "command", "leave"};
  const auto kind = static_cast<std::size_t>(in.kind);
  *os << (kind < std::size(NAMES) ? NAMES[kind] : "kind?");
  if (in.kind == EngineInput::Kind::POINTER) *os << "(" << in.x << "," << in.y << ")";
  if (in.kind == EngineInput::Kind::CHOICE) *os << "(" << in.n << ")";
  if (in.kind == EngineInput::Kind::COMMAND) *os << "(" << in.text << ")";
}

}  // namespace kovra

namespace kovra::test {

/// An archive whose directory reveals its key: the files, padded with one-byte fillers.
inline void write_game_archive(const std::filesystem::path& path, const std::vector<PackFile>& files,
                               std::uint32_t key_seed = 7) {
  VuskPackWriter writer(random_vusk_key(key_seed));
  for (const PackFile& f : files) writer.add(f.name, f.bytes);
  writer.pad_entries();
  writer.write(path);
}

/// A directory in which the engine can start the game: its main archive (with the glyph set) and
/// its second archive, if any, under dir/sub.
inline std::filesystem::path write_startable_game(const TempGameDir& dir, GameKind kind, std::string_view sub = "") {
  const GameProfile& profile = game_profile(kind);
  const std::filesystem::path at = sub.empty() ? dir.path() : dir.make_dir(sub);
  write_game_archive(at / profile.main_archive, {{"KNJ_ALL.KNJ", std::vector<std::uint8_t>(72 * 4, 0)}});
  if (!profile.second_archive.empty()) write_game_archive(at / profile.second_archive, {}, 8);
  return at;
}

/// What the scripted engine shows in one frame; the test's on_frame callback edits it.
struct ScriptedFrame {
  Display display;
  WaitRecord wait;
  std::vector<CommandEntry> commands;
  TextPage page;
  /// The engine's page revision: a test that writes other cells under the same counts steps it.
  std::uint64_t page_revision = 0;
  std::vector<std::uint8_t> font_table;
  std::vector<OverlayItem> overlays;
};

/// Font-table entry g is glyph g: 1 "は", 2 "い".
inline std::vector<std::uint8_t> small_font_table() { return write_font_table({0x0000, 0xA4CF, 0xA4A4}); }

class ScriptedEngine {
 public:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    // Set by the test before the start; called on the engine thread before each present.
    std::function<void(std::uint64_t frame, ScriptedFrame&)> on_frame;
    // Likewise, with the services (music and sound calls); called without the mutex held.
    std::function<void(std::uint64_t frame, HostServices&)> on_host;
    std::uint64_t end_after = ~std::uint64_t{0};  ///< the game ends after this many frames
    std::optional<std::string> end_error;         ///< the runner's result at that end
    bool end_as_fault = false;
    std::function<StateSnapshot(std::uint64_t frame)> snapshot;  ///< default: snapshot_at
    std::uint64_t hang_after = ~std::uint64_t{0};  ///< after presenting this frame it stops answering until stopped
    // Recorded on the engine thread.
    std::vector<std::vector<EngineInput>> batches;  ///< the inputs handed over at each granted frame
    std::optional<EngineStartup> startup;
    bool ended = false;
  };

  ScriptedEngine() : state_(std::make_shared<State>()) {}

  State& state() { return *state_; }

  /// Every input handed over so far, in order.
  std::vector<EngineInput> inputs() {
    std::lock_guard<std::mutex> g(state_->mutex);
    std::vector<EngineInput> all;
    for (const auto& b : state_->batches) all.insert(all.end(), b.begin(), b.end());
    return all;
  }

  EngineRunner runner() {
    return [state = state_](GameKind kind, const EngineStartup& startup, HostServices& host,
                            std::shared_ptr<StepProgress> progress,
                            const EngineEndHandler& on_end) -> std::optional<std::string> {
      return run(*state, kind, startup, host, *progress, on_end);
    };
  }

  /// The snapshot the scripted engine hands over: its scenario number is the frame number.
  static StateSnapshot snapshot_at(std::uint64_t frame) {
    StateSnapshot s;
    s.scn = static_cast<std::int32_t>(frame);
    s.scenario_file = "frame" + std::to_string(frame);
    return s;
  }

 private:
  static std::optional<std::string> run(State& st, GameKind kind, const EngineStartup& startup, HostServices& host,
                                        StepProgress& progress, const EngineEndHandler& on_end) {
    ScriptedFrame f;
    const GameProfile& profile = game_profile(kind);
    f.display = display_new(profile.screen_width, profile.screen_height);
    f.font_table = small_font_table();
    std::uint64_t end_after = 0;
    std::uint64_t hang_after = 0;
    {
      std::lock_guard<std::mutex> g(st.mutex);
      st.startup = startup;
      end_after = st.end_after;
      hang_after = st.hang_after;
    }
    for (std::uint64_t frame = 1; frame <= end_after; ++frame) {
      std::function<void(std::uint64_t, HostServices&)> on_host;
      {
        std::lock_guard<std::mutex> g(st.mutex);
        if (st.on_frame) st.on_frame(frame, f);
        on_host = st.on_host;
      }
      if (on_host) on_host(frame, host);
      progress.step_counter.fetch_add(1);
      const FrameReport report{f.commands, f.overlays, f.page, f.font_table, f.display, f.wait, f.page_revision};
      if (host.present_frame(report)) return finish(st, on_end, std::nullopt, false);
      if (frame >= hang_after) {
        // Presents nothing more and answers no snapshot request: only a stop ends it.
        std::vector<EngineInput> ignored;
        while (host.wait_for_step(ignored) != 2) ignored.clear();
        return finish(st, on_end, std::nullopt, false);
      }
      std::vector<EngineInput> inputs;
      int r = 1;
      while (r == 1) {
        if (host.snapshot_requested()) {
          StateSnapshot snapshot;
          {
            std::lock_guard<std::mutex> g(st.mutex);
            snapshot = st.snapshot ? st.snapshot(frame) : snapshot_at(frame);
          }
          host.submit_snapshot(std::move(snapshot));
        }
        r = host.wait_for_step(inputs);
      }
      bool leave = r == 2;
      {
        std::lock_guard<std::mutex> g(st.mutex);
        if (r == 0) st.batches.push_back(inputs);
        st.changed.notify_all();
      }
      for (const EngineInput& in : inputs) leave = leave || in.kind == EngineInput::Kind::LEAVE;
      if (leave) return finish(st, on_end, std::nullopt, false);
    }
    std::optional<std::string> error;
    bool fault = false;
    {
      std::lock_guard<std::mutex> g(st.mutex);
      error = st.end_error;
      fault = st.end_as_fault;
    }
    return finish(st, on_end, error, fault);
  }

  static std::optional<std::string> finish(State& st, const EngineEndHandler& on_end, std::optional<std::string> error,
                                           bool fault) {
    on_end(snapshot_at(0), fault);
    std::lock_guard<std::mutex> g(st.mutex);
    st.ended = true;
    st.changed.notify_all();
    return error;
  }

  std::shared_ptr<State> state_;
};

/// A runtime configuration over the directories of a test.
struct RuntimeDirs {
  TempGameDir game;
  TempGameDir saves;
  TempGameDir cache;
  std::string game_root = game.path().string();
  std::string save_root = saves.path().string();
  std::string cache_root = cache.path().string();

  RuntimeConfig config(std::uint32_t game_number = 0) const {
    RuntimeConfig c;
    c.game_root = game_root.c_str();
    c.save_root = save_root.c_str();
    c.cache_root = cache_root.c_str();
    c.game = game_number;
    return c;
  }
};

}  // namespace kovra::test
