#pragma once
// Timelines (logos, openings, titles, staff rolls: lists of small engine steps played in order, a
// click skipping forward to a marker) and image-step lists (frame animations), with the image cache
// that lets a picture named by many lists be decoded once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/engine/engine_state.h"

namespace kovra {

enum class TimelineOp : std::uint8_t {
  BACKGROUND = 0,       ///< the game's background-by-number hook with `value`
  SHOW_BACKGROUND = 1,  ///< background onto the canvas, layer redraw, transition in, wait `value` ms
  TRANSITION_IN = 2,    ///< transition in, then wait `value` ms
  CLEAR_OUT = 3,        ///< empty the text page (no composition), then transition out
  PLAY_MUSIC = 4,       ///< track `value` at full volume
  FADE_MUSIC = 5,       ///< start the music fade in its current direction
  WAIT_MUSIC = 6,       ///< run frames until the music has ended
  IMAGE_STEPS = 7,      ///< play the shared image-step list `images`
  CLICK_WAIT = 8,       ///< until a click or cancel (61 frames in auto mode)
  WAIT_MS = 9,          ///< wait `value` ms
  CLOCK_MARK = 10,      ///< remember the host clock
  WAIT_UNTIL = 11,      ///< run frames until `ms` have passed since the clock mark
  CALL = 12,            ///< call `fn` once
  CALL_EACH_FRAME = 13, ///< call `fn` every frame until it says done
  MARKER = 14,          ///< a click skips forward to here
  TO_WHITE = 15,
  FROM_WHITE = 16,
  END = 17,             ///< ends the timeline; a click skip passes over it
  END_SKIP_TARGET = 18, ///< ends the timeline; a click skip stops at it
};

/// Where a timeline is; step functions may move `step_index` (play goes on at that index plus 1).
struct TimelineCursor {
  std::uint64_t step_index = 0;
  /// 0 when the timeline starts and when each CALL_EACH_FRAME step starts; step functions count
  /// their own frames in it.
  std::uint32_t frame_counter = 0;
};

/// A step function's argument: nothing, a text (an image name, a credit line) or an integer.
using TimelineArg = std::variant<std::monostate, std::string, std::int64_t>;

/// What a step function returns: with `abort` the timeline ends with `value` as its FlowCode;
/// otherwise, under CALL_EACH_FRAME, bit 0 of `value` means done.
struct TimelineStepResult {
  bool abort = false;
  std::uint8_t value = 0;
};

using TimelineStepFn = std::function<TimelineStepResult(EngineState&, TimelineCursor&,
                                                        const TimelineArg&, const TimelineArg&)>;

/// One picture of a frame animation.
struct ImageStep {
  std::optional<std::string> name;      ///< fill_image_cache gives kinds 1..3 this picture
  std::shared_ptr<IndexedImage> image;  ///< shared with the image cache
  std::uint32_t ms = 0;                 ///< time shown after the step
  std::int32_t x = 0;                   ///< added to the image's own placement
  std::int32_t y = 0;
  /// 0 end, 1 clear+draw+present, 2 clear+draw, 3 draw+present, 4 keyed draw, 5 present,
  /// 6 play the loaded sound, 7 wait only.
  std::uint8_t kind = 0;
};
using ImageStepList = std::vector<ImageStep>;

struct TimelineStep {
  TimelineOp op = TimelineOp::MARKER;
  std::uint8_t transition = 0;  ///< TransitionKind of ops 1, 2 and 3
  std::uint32_t value = 0;      ///< background number, milliseconds or track number
  std::int64_t ms = 0;          ///< WAIT_UNTIL: milliseconds after the clock mark
  TimelineStepFn fn;            ///< CALL, CALL_EACH_FRAME; an empty function does nothing
  std::shared_ptr<ImageStepList> images;  ///< IMAGE_STEPS; none plays nothing
  TimelineArg first;
  TimelineArg second;
};
using Timeline = std::vector<TimelineStep>;

/// Plays the steps in order. 255 at the end of the list or at an END/END_SKIP_TARGET step; any
/// other code from a frame, transition or step function ends it at once and is returned.
FlowCode run_timeline(EngineState& state, const Timeline& timeline);

/// Plays an image-step list at full brightness. 255 at a kind-0 step or after the last step;
/// the first frame result other than 255 is returned at once.
FlowCode play_image_steps(EngineState& state, const ImageStepList& steps);

/// Gives the steps of kinds 1..3 that name a picture and hold none their image from the state's
/// image cache, loading (and caching) each missing one with load_image. A picture that cannot be
/// loaded leaves its step without an image and is not cached.
void fill_image_cache(EngineState& state, ImageStepList& steps);

/// Frames of a timeline wait of `ms` milliseconds: floor(ms * 60 / 1000), the product in 32 bits.
std::uint32_t timeline_wait_frames(std::uint32_t ms);

/// Frames of an image-step wait: trunc(ms * 60 / 1000) + 1 with the product as a signed 32-bit
/// number; at least 1.
std::int32_t image_step_wait_frames(std::uint32_t ms);

}  // namespace kovra
