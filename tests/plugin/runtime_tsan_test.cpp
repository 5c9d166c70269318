// The threads of one instance at work together: the host's calling thread ticking and reading
// documents, the host's audio thread pulling audio, and the engine thread logging.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/log/log.h"
#include "plugin/json_text.h"
#include "plugin/plugin_fixture.h"
#include "plugin/plugin_instance.h"
#include "support/audio/audio_writers.h"

namespace kovra::test {
namespace {

void count_log(void* user, std::int32_t, const char*, const char*) {
  static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

TEST(RuntimeThreads, AudioPullLoggingAndDocumentsRunAlongsideTheTicks) {
  RuntimeDirs dirs;
  write_startable_game(dirs.game, GameKind::MIRELO);
  dirs.game.write("track02.wav", make_wav(44100, 2, stereo_tone(44100, 44100, 440, 660, 8000)));
  ScriptedEngine engine;
  // The player's decode thread and its missing-track report log into the ring as well.
  engine.state().on_host = [](std::uint64_t frame, HostServices& host) {
    if (frame == 1) host.play_track(2);
    if (frame == 20) host.play_track(7);
    if (frame == 30) host.play_track(2);
    if (frame % 5 == 0) host.set_track_volume(static_cast<std::int32_t>(frame));
  };
  engine.state().on_frame = [](std::uint64_t frame, ScriptedFrame& f) {
    log_message(1, "engine frame " + std::to_string(frame));
    f.display.shown[frame % 100] = static_cast<std::uint32_t>(frame);
    f.page.rows[0].cells[0].glyph = frame % 2 == 0 ? 1 : 2;
    f.page_revision = frame;
    f.wait.non_empty_cells = 1;
    f.wait.wait_kind = frame % 3 == 0 ? WaitKind::LINE_END : WaitKind::SCRIPT;
    f.wait.text_shown = 1;
  };
  std::atomic<int> host_lines{0};
  HostCallbacks callbacks{};
  callbacks.user_data = &host_lines;
  callbacks.log = count_log;
  QVKovraConfig config{};
  config.game_root = dirs.game_root.c_str();
  config.save_root = dirs.save_root.c_str();
  config.cache_root = dirs.cache_root.c_str();
  PluginInstance* instance = create_instance_with(&config, &callbacks, engine.runner());
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(slot_start_instance(instance), 0);

  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<std::int16_t> out(512);
    while (!done.load()) slot_render_audio(instance, out.data(), 0, 256);
  });
  std::thread layout([&] {
    std::vector<char> text(1 << 16);
    while (!done.load()) (void)copy_text_layout_export(instance, nullptr, text.data(), text.size());
  });
  std::vector<char> state(1 << 20);
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(slot_tick(instance, 1.0 / 60.0), 1);
    if (i % 10 == 0) {
      EXPECT_EQ(slot_copy_state_json(instance, state.data(), state.size()), 1);
      EXPECT_EQ(slot_send_command(instance, 17, i * 10), 0);
      EXPECT_EQ(slot_flush_instance(instance), 0);
    }
  }
  // On a slow machine the decode thread may deliver only after the ticks: the audio thread keeps
  // pulling until some music was mixed, within a generous limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  RuntimeStatus status;
  while (frame_info(instance->runtime.get(), &status) == 0 && status.frames_played == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  done = true;
  audio.join();
  layout.join();
  ASSERT_EQ(slot_copy_state_json(instance, state.data(), state.size()), 1);
  const Json doc = Json::parse(state.data());
  EXPECT_EQ(doc["io"]["missingResources"], Json::array({"cd:track7"}));
  EXPECT_EQ(doc["has_music_tracks"], true);
  EXPECT_GT(doc["audio_frames"].get<std::uint64_t>(), 0u);
  slot_stop_instance(instance);
  slot_destroy_instance(instance);
  EXPECT_GE(host_lines.load(), 60);
}

}  // namespace
}  // namespace kovra::test
