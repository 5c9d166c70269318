#include "core/effect/transition_steps.h"

#include <gtest/gtest.h>

#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/palvane/palvane_hooks.h"
#include "effect_fixture.h"

namespace kovra::test {
namespace {

class TransitionStepsTest : public EffectFixture {};

// The two steps with a frame of their own return its code at once and keep their counter, so the
// step is drawn again when the caller goes on.
TEST_F(TransitionStepsTest, OwnFrameAbortKeepsTheCounter) {
  for (auto step : {blinds_step, dissolve_step}) {
    state.reset();
    host = PixelHost{};
    EngineState& s = build(MIRELO_PROFILE, {}, false);
    host.stop_at_present(2);
    std::int32_t counter = 0;
    EXPECT_EQ(step(s, counter).abort, 255);
    EXPECT_EQ(counter, 1);
    const StepOutcome stopped = step(s, counter);
    EXPECT_TRUE(stopped.aborted());
    EXPECT_EQ(stopped.abort, 2);
    EXPECT_FALSE(stopped.done);
    EXPECT_EQ(counter, 1);
  }
}

// The last steps of the two waves only report done; the wave steps commit their tiles themselves
// and the others present, so the shown frame matches the work frame after every step.
TEST_F(TransitionStepsTest, LastWaveStepsDrawNothing) {
  EngineState& s = build(MIRELO_PROFILE);
  fill_display(OLD_PIXEL);
  std::int32_t counter = 55;
  EXPECT_TRUE(dissolve_wave_step(s, counter));
  EXPECT_EQ(counter, 56);
  counter = 50;
  EXPECT_TRUE(corner_wave_step(s, counter));
  EXPECT_EQ(s.display.shown, std::vector<std::uint32_t>(s.display.shown.size(), OLD_PIXEL));
  EXPECT_EQ(s.display.work, s.display.shown);
}

// Whatever a random-blocks step draws, it takes 4 numbers per 16-pixel block row.
TEST_F(TransitionStepsTest, RandomBlocksDrawsAFixedCount) {
  for (const GameProfile* profile : {&MIRELO_PROFILE, &PALVANE_PROFILE}) {
    EngineState& s = build(*profile, {}, false);
    for (std::int32_t counter : {0, 12, 40}) {
      EngineRng expected = s.rng;
      for (int i = 0; i < 4 * profile->screen_height / 16; ++i) expected.next();
      const std::int32_t before = counter;
      EXPECT_EQ(random_blocks_step(s, counter), before >= 12);
      EXPECT_EQ(s.rng.state(), expected.state()) << profile->name << " step " << before;
    }
  }
}

}  // namespace
}  // namespace kovra::test
