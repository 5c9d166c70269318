#pragma once
// Shared set-up of the transition and effect tests: a FakeHost that also shows each presented
// display to the test, a host that records nothing for the long frame-by-frame runs, the
// FakeGame, and an engine state built in memory whose canvas pixels encode their position.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/engine/engine_state.h"
#include "support/engine_state_builder.h"
#include "support/fake_game.h"
#include "support/fake_host.h"
#include "support/idle_host.h"

namespace kovra::test {

/// A FakeHost that hands every presented display to `on_present` before recording it.
class PixelHost : public FakeHost {
 public:
  std::function<void(const Display&)> on_present;
  bool present_frame(const FrameReport& report) override {
    if (on_present) on_present(report.display);
    return FakeHost::present_frame(report);
  }
};

/// A host that grants every step at once, records nothing and hands every presented display to
/// `on_present`, so that long frame-by-frame runs stay cheap. With `stop_frame` set it asks the
/// engine to stop at that frame: in present_frame, or in the wait that follows it.
class WatchHost : public IdleHost {
 public:
  std::function<void(const Display&)> on_present;
  std::uint64_t stop_frame = 0;  ///< 0: never
  bool stop_in_wait = false;

  bool present_frame(const FrameReport& report) override {
    if (on_present) on_present(report.display);
    IdleHost::present_frame(report);
    return !stop_in_wait && frames == stop_frame;
  }
  int wait_for_step(std::vector<EngineInput>&) override {
    return stop_in_wait && frames == stop_frame ? 2 : 0;
  }
};

/// The colour of palette index i: every index has its own, none equals OLD_PIXEL.
inline Rgb test_colour(int i) {
  return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 0x5A};
}
inline std::uint32_t packed(Rgb c) {
  return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}
/// What the screen shows before a transition brings a new picture in.
inline constexpr std::uint32_t OLD_PIXEL = 0x00123456;
/// The canvas's fill index; the position pattern never uses it.
inline constexpr std::uint8_t FILL_INDEX = 253;

/// Canvas index at (x, y): a step that copies from the wrong place shows another value.
inline std::uint8_t position_index(std::int64_t x, std::int64_t y) {
  return static_cast<std::uint8_t>((x * 7 + y * 13) % 251);
}

/// Start-up options with the transitions flag given.
inline EngineStartup startup_with_transitions(bool on) {
  EngineStartup startup;
  startup.transitions = on;
  return startup;
}

class EffectFixture : public ::testing::Test {
 protected:
  /// The state for `profile`; its canvas pattern is left out when `pattern` is false.
  EngineState& build(const GameProfile& profile, EngineStartup startup = {}, bool pattern = true) {
    return build_on(host, profile, std::move(startup), pattern);
  }

  /// As build, with the state talking to `on` instead of `host`.
  EngineState& build_on(HostServices& on, const GameProfile& profile, EngineStartup startup = {},
                        bool pattern = true) {
    state = EngineStateBuilder(profile).startup(std::move(startup)).build(on);
    IndexedImage& canvas = state->canvas;
    for (std::int32_t y = 0; pattern && y < canvas.height; ++y) {
      for (std::int32_t x = 0; x < canvas.width; ++x) {
        canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x] = position_index(x, y);
      }
    }
    canvas.fill = FILL_INDEX;
    canvas.palette_count = 256;
    for (int i = 0; i < 256; ++i) canvas.palette[static_cast<std::size_t>(i)] = test_colour(i);
    display_load_palette(state->display, canvas, 16);
    return *state;
  }

  /// Every frame of the display set to one colour.
  void fill_display(std::uint32_t pixel) {
    for (auto* frame : {&state->display.work, &state->display.shown}) {
      std::fill(frame->begin(), frame->end(), pixel);
    }
  }

  /// The canvas's colours as the screen shows them at full brightness.
  std::vector<std::uint32_t> canvas_colours() const {
    std::vector<std::uint32_t> out(state->canvas.pixels.size());
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = packed(test_colour(state->canvas.pixels[i]));
    return out;
  }

  PixelHost host;
  WatchHost watch;
  FakeGame game;
  std::unique_ptr<EngineState> state;
};

}  // namespace kovra::test
