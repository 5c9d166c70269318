#pragma once
// Small helpers for building the game's timelines.

#include <cstdint>
#include <string>

#include "core/effect/timeline.h"

namespace kovra {

inline TimelineStep palvane_step(TimelineOp op, std::uint32_t value = 0, std::uint8_t transition = 0) {
  TimelineStep step;
  step.op = op;
  step.value = value;
  step.transition = transition;
  return step;
}

inline TimelineStep palvane_until(std::int64_t ms) {
  TimelineStep step;
  step.op = TimelineOp::WAIT_UNTIL;
  step.ms = ms;
  return step;
}

inline TimelineStep palvane_call(TimelineOp op, TimelineStepFn fn, TimelineArg first = {}, TimelineArg second = {}) {
  TimelineStep step;
  step.op = op;
  step.fn = std::move(fn);
  step.first = std::move(first);
  step.second = std::move(second);
  return step;
}

/// A step function's result: done (1) or not done (0), never an abort.
inline TimelineStepResult palvane_done(bool done) {
  return TimelineStepResult{false, static_cast<std::uint8_t>(done ? 1 : 0)};
}

}  // namespace kovra
