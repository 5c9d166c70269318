// The generation of the published frame against its pixels, frame by frame, with the real engine:
// it rises exactly when a pixel changed, through a fade-in and through the wait cursor's blink, and
// stays on every still frame.
#include <gtest/gtest.h>

#include "plugin/plugin_fixture.h"
#include "support/scripted_mirelo_game.h"

namespace kovra::test {
namespace {

constexpr double ONE_STEP = 0.016666666666666666;

TEST(FrameGeneration, RisesExactlyWhenAPixelChanged) {
  RuntimeDirs dirs;
  // Background 1 comes in with a fade, then a line of text waits for a click.
  write_scripted_mirelo_game(dirs.game.path(), {0x0A, 1, 0x38, 0, 0x54, 0, 0x00});
  RuntimeConfig config = dirs.config(1);
  config.start_scn = 0;
  std::unique_ptr<EngineRuntime> rt = create_runtime(&config, {});
  ASSERT_NE(rt, nullptr);
  ASSERT_EQ(start_engine(*rt), 0);

  std::vector<std::uint8_t> previous = rt->frame_rgba;
  std::uint64_t generation = rt->frame_generation;
  int changed_before_wait = 0;
  std::vector<int> changes_in_wait;  // frame numbers within the click wait
  int wait_frames = 0;
  for (int frame = 0; frame < 300; ++frame) {
    ASSERT_EQ(run_tick(rt.get(), ONE_STEP), 1) << frame;
    const bool changed = rt->frame_rgba != previous;
    ASSERT_EQ(rt->frame_generation, generation + (changed ? 1 : 0)) << frame;
    if (rt->wait_record.in_click_wait != 0) {
      if (changed) changes_in_wait.push_back(wait_frames);
      ++wait_frames;
    } else if (changed) {
      ++changed_before_wait;
    }
    previous = rt->frame_rgba;
    generation = rt->frame_generation;
  }
  destroy_runtime(std::move(rt));

  EXPECT_GT(changed_before_wait, 0);
  // In the wait only the cursor changes the picture: drawn, then erased, every six frames.
  ASSERT_GT(wait_frames, 100);
  ASSERT_GE(changes_in_wait.size(), 15u);
  for (std::size_t i = 1; i < changes_in_wait.size(); ++i) {
    EXPECT_EQ(changes_in_wait[i] - changes_in_wait[i - 1], 6) << i;
  }
}

}  // namespace
}  // namespace kovra::test
