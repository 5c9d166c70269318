// Waits and transitions while a game's background effect runs: the frames show what they show
// without the effect.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/effect/click_wait.h"
#include "core/effect/line_choice.h"
#include "core/effect/scene_show.h"
#include "core/effect/screen_effects.h"
#include "core/engine/compose.h"
#include "core/games/dravoli/dravoli_hooks.h"
#include "core/games/dravoli/dravoli_state.h"
#include "core/games/mirelo/mirelo_hooks.h"
#include "core/games/mirelo/mirelo_stage.h"
#include "core/games/palvane/palvane_hooks.h"
#include "core/games/palvane/palvane_stage.h"
#include "core/games/palvane/palvane_weather.h"
#include "core/text/text_page.h"
#include "support/engine_state_builder.h"
#include "support/fake_host.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

struct GameCase {
  const GameProfile* profile;
  const GameHooks& (*hooks)();
  FrameEffect effect;
  void (*clear_sprites)(EngineState&);  // as the scene the effect runs over left the sprite layer
};

const GameCase GAMES[] = {
    {&MIRELO_PROFILE, mirelo_game_hooks, RIPPLE_EFFECT, mirelo_clear_sprite_layer},
    {&DRAVOLI_PROFILE, dravoli_game_hooks, WOBBLE_EFFECT, dravoli_clear_sprite_layer},
    {&PALVANE_PROFILE, palvane_game_hooks, PALVANE_SAKURA_EFFECT, palvane_drop_characters},
};

/// What the screen shows before a transition; no palette colour of the fixture equals it.
constexpr std::uint32_t OLD_PIXEL = 0x00123456;
constexpr std::uint8_t BACKGROUND_INDEX = 9;
constexpr std::int32_t ROW_ORIGIN = 40;

std::vector<std::uint8_t> solid_cursor_glyphs(const GameProfile& profile) {
  std::vector<std::uint8_t> set(255 * 72, 0);
  for (std::uint32_t g : {profile.line_end_cursor, profile.page_end_cursor}) {
    std::fill_n(set.begin() + static_cast<std::ptrdiff_t>((g - 1) * 72), 72, std::uint8_t{0xFF});
  }
  return set;
}

class BackgroundEffectTest : public ::testing::Test {
 protected:
  // The game's state with its own hooks, a background of one index (`patterned`: every pixel its
  // own index from its position) already on the canvas, an empty sprite layer, 256 distinct colours,
  // and the text rows starting at x = 40. With `effect` the game's effect runs from the first frame.
  EngineState& build(const GameCase& game, bool effect, bool patterned = false) {
    host = FakeHost{};
    host.set_keep_pixels(true);
    EngineStartup startup;
    startup.transitions = true;
    startup.background_effects = true;
    state = EngineStateBuilder(*game.profile)
                .hooks(game.hooks())
                .startup(startup)
                .glyphs(solid_cursor_glyphs(*game.profile))
                .build(host);
    EngineState& s = *state;
    game.clear_sprites(s);
    IndexedImage& bg = s.background;
    bg = image_new(game.profile->screen_width, game.profile->screen_height);
    for (std::int32_t y = 0; y < bg.height; ++y) {
      for (std::int32_t x = 0; x < bg.width; ++x) {
        bg.pixels[static_cast<std::size_t>(y) * bg.width + x] =
            patterned ? static_cast<std::uint8_t>((x * 7 + y * 13) % 251) : BACKGROUND_INDEX;
      }
    }
    bg.palette_count = 256;
    for (int i = 0; i < 256; ++i) {
      bg.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0x40, 0x80};
    }
    s.canvas.fill = BACKGROUND_INDEX;
    s.canvas.palette_count = 256;
    s.canvas.palette = bg.palette;
    image_put_on_canvas(bg, s.canvas, s.canvas.fill);
    for (TextRow& row : s.page().rows) row.x_origin = ROW_ORIGIN;
    if (effect) s.frame_effect = game.effect;
    return s;
  }

  std::vector<std::vector<std::uint32_t>> shown_frames() const {
    std::vector<std::vector<std::uint32_t>> out;
    for (const FrameRecord& f : host.frames()) out.push_back(f.shown);
    return out;
  }

  // Pixels of the rectangle (x, y, w, h) of a 640-wide frame, row by row.
  static std::vector<std::uint32_t> rect(const std::vector<std::uint32_t>& frame, std::int32_t x, std::int32_t y,
                                         std::int32_t w, std::int32_t h) {
    std::vector<std::uint32_t> out;
    for (std::int32_t row = y; row < y + h; ++row) {
      const auto start = frame.begin() + static_cast<std::ptrdiff_t>(row) * 640 + x;
      out.insert(out.end(), start, start + w);
    }
    return out;
  }

  FakeHost host;
  std::unique_ptr<EngineState> state;
};

// The cursor blinks under the effect exactly as without it: its cell matches pixel for pixel.
TEST_F(BackgroundEffectTest, WaitCursorBlinksUnderTheEffect) {
  for (const GameCase& game : GAMES) {
    for (const bool page : {false, true}) {
      SCOPED_TRACE(std::string(game.profile->name) + (page ? " page end" : " line end"));
      std::vector<std::vector<std::uint32_t>> frames[2];
      for (const bool effect : {false, true}) {
        EngineState& s = build(game, effect);
        s.page().cursor_col = 3;
        s.page().cursor_row = 2;
        s.text_shown = true;
        compose_frame(s);
        host.queue_batch(30, {EngineInput::of(Kind::CLICK)});
        EXPECT_EQ(wait_click(s, page), FLOW_GO_ON);
        ASSERT_EQ(host.presents(), 30u);
        frames[effect] = shown_frames();
      }
      const std::uint32_t text = (std::uint32_t{game.profile->text_colour} << 16) | 0x4080;  // the fixture palette
      const std::size_t cursor_middle = static_cast<std::size_t>((2 * 32 + 8 + 12) * 640 + ROW_ORIGIN + 3 * 24 + 12);
      for (std::size_t k = 0; k < 30; ++k) {
        // Shown from present 2, then toggled every 6 presents.
        const bool on = k >= 1 && (k - 1) % 12 < 6;
        EXPECT_EQ(frames[1][k][cursor_middle] == text, on) << "present " << k + 1;
        EXPECT_TRUE(rect(frames[1][k], ROW_ORIGIN + 3 * 24, 2 * 32 + 8, 26, 26) ==
                    rect(frames[0][k], ROW_ORIGIN + 3 * 24, 2 * 32 + 8, 26, 26))
            << "present " << k + 1;
      }
    }
  }
}

// A line choice of two links on rows 0 and 1: the pointer highlights line 2, the up key line 1,
// a click takes it. Under the effect the two lines match the frames without it.
TEST_F(BackgroundEffectTest, ChoiceHighlightShowsUnderTheEffect) {
  for (const GameCase& game : GAMES) {
    SCOPED_TRACE(game.profile->name);
    std::vector<std::vector<std::uint32_t>> frames[2];
    for (const bool effect : {false, true}) {
      EngineState& s = build(game, effect);
      for (std::uint32_t line = 1; line <= 2; ++line) {
        for (int col = 0; col < 4; ++col) s.page().rows[line - 1].cells[col] = {game.profile->line_end_cursor, line};
      }
      s.text_shown = true;
      compose_frame(s);
      host.queue_batch(3, {EngineInput::pointer(ROW_ORIGIN + 30, TEXT_TOP + TEXT_ROW_HEIGHT + 10)});
      host.queue_batch(9, {EngineInput::of(Kind::UP)});
      host.queue_batch(14, {EngineInput::of(Kind::CLICK)});
      const MenuResult chosen = choose_text_line(s, 2);
      ASSERT_FALSE(chosen.is_abort());
      EXPECT_EQ(chosen.value(), 0);
      ASSERT_EQ(host.presents(), 14u);
      frames[effect] = shown_frames();
    }
    // Present 4 shows line 2 highlighted and line 1 in the link colour; present 10 the reverse.
    const auto pixel = [&](std::size_t k, std::int32_t row) {
      return frames[0][k - 1][static_cast<std::size_t>((TEXT_TOP + TEXT_ROW_HEIGHT * row + 12) * 640 + ROW_ORIGIN + 12)];
    };
    EXPECT_NE(pixel(4, 0), pixel(4, 1));
    EXPECT_EQ(pixel(10, 0), pixel(4, 1));
    EXPECT_EQ(pixel(10, 1), pixel(4, 0));
    for (std::size_t k = 0; k < 14; ++k) {
      EXPECT_TRUE(rect(frames[1][k], ROW_ORIGIN, TEXT_TOP, 4 * 24 + 2, 2 * TEXT_ROW_HEIGHT) ==
                  rect(frames[0][k], ROW_ORIGIN, TEXT_TOP, 4 * 24 + 2, 2 * TEXT_ROW_HEIGHT))
          << "present " << k + 1;
    }
  }
}

// A dissolve or blinds brought in with the game's effect reveals as many pixels each frame as
// without it, and the effect goes on running through it.
TEST_F(BackgroundEffectTest, DissolveAndBlindsRevealStepByStepUnderTheEffect) {
  for (const GameCase& game : GAMES) {
    for (const TransitionKind kind : {TransitionKind{3}, TransitionKind{10}}) {
      SCOPED_TRACE(::testing::Message() << game.profile->name << " kind " << int{kind});
      // Pixels revealed in each shown frame, without the effect and with it.
      std::vector<std::ptrdiff_t> revealed[2];
      std::size_t area = 0;
      for (const bool effect : {false, true}) {
        EngineState& s = build(game, false, true);
        for (auto* frame : {&s.display.work, &s.display.shown}) {
          std::fill(frame->begin(), frame->end(), OLD_PIXEL);
        }
        if (effect) s.pending_frame_effect = game.effect;
        EXPECT_EQ(show_with_transition(s, kind), FLOW_GO_ON);
        EXPECT_EQ(s.frame_effect.has_value(), effect);
        for (const FrameRecord& f : host.frames()) {
          revealed[effect].push_back(
              std::count_if(f.shown.begin(), f.shown.end(), [](std::uint32_t p) { return p != OLD_PIXEL; }));
          area = f.shown.size();
        }
      }
      ASSERT_EQ(revealed[1].size(), revealed[0].size());
      ASSERT_GE(revealed[0].size(), 32u);
      // Sixteen steps of two presents each, a sixteenth of the screen more every step.
      for (std::size_t k = 0; k < 32; ++k) {
        EXPECT_EQ(revealed[0][k], static_cast<std::ptrdiff_t>(area * (k / 2 + 1) / 16)) << "present " << k + 1;
      }
      for (std::size_t k = 0; k < revealed[0].size(); ++k) {
        EXPECT_EQ(revealed[1][k], revealed[0][k]) << "present " << k + 1;
      }
    }
  }
}

}  // namespace
}  // namespace kovra::test
