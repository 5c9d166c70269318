#pragma once
// Builders for the steps of a timeline, shared by every game's openings, staff rolls and title
// screens, and the step arguments' readers.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/effect/timeline.h"

namespace kovra {

/// A step of `op` with its value (background, milliseconds or track) and transition kind.
inline TimelineStep timeline_step(TimelineOp op, std::uint32_t value = 0, std::uint8_t transition = 0) {
  TimelineStep step;
  step.op = op;
  step.value = value;
  step.transition = transition;
  return step;
}

/// A WAIT_UNTIL step: `ms` milliseconds after the clock mark.
inline TimelineStep timeline_until(std::int64_t ms) {
  TimelineStep step = timeline_step(TimelineOp::WAIT_UNTIL);
  step.ms = ms;
  return step;
}

/// A CALL or CALL_EACH_FRAME step of `fn` with its two arguments.
inline TimelineStep timeline_call(TimelineOp op, TimelineStepFn fn, TimelineArg first = {}, TimelineArg second = {}) {
  TimelineStep step = timeline_step(op);
  step.fn = std::move(fn);
  step.first = std::move(first);
  step.second = std::move(second);
  return step;
}

/// An IMAGE_STEPS step playing `list`; a null list plays nothing.
inline TimelineStep timeline_images(std::shared_ptr<ImageStepList> list) {
  TimelineStep step = timeline_step(TimelineOp::IMAGE_STEPS);
  step.images = std::move(list);
  return step;
}

/// A step function's result: done (1) or not done (0), never an abort.
inline TimelineStepResult timeline_done(bool done) {
  return TimelineStepResult{false, static_cast<std::uint8_t>(done ? 1 : 0)};
}

/// The text of a step argument; empty when the argument holds no text. Views the argument.
inline std::string_view timeline_text(const TimelineArg& arg) {
  const std::string* text = std::get_if<std::string>(&arg);
  return text != nullptr ? std::string_view(*text) : std::string_view();
}

/// The number of a step argument; 0 when the argument holds none.
inline std::int64_t timeline_integer(const TimelineArg& arg) {
  const std::int64_t* value = std::get_if<std::int64_t>(&arg);
  return value != nullptr ? *value : 0;
}

}  // namespace kovra
