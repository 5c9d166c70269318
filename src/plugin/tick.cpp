#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "plugin/runtime.h"

namespace kovra {

namespace {

constexpr double STEP_SECONDS = 0.016666666666666666;
constexpr double MAX_TICK_SECONDS = 0.25;
constexpr double MIN_ACCUMULATOR = -0.25;
constexpr std::uint64_t MAX_STEPS_PER_TICK = 15;
constexpr std::uint32_t SKIP_MULTIPLIER = 8;
constexpr auto STEP_WAIT = std::chrono::milliseconds(1500);
constexpr auto ANSWER_POLL = std::chrono::microseconds(30);

// A hint to the processor that this is a polling loop.
void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

bool is_pointer(const EngineInput& input) { return input.kind == EngineInput::Kind::POINTER; }

// Turns the tick's time into whole steps and keeps the rest.
std::uint64_t take_steps(EngineRuntime& rt, double seconds) {
  const double taken = std::isfinite(seconds) ? std::clamp(seconds, 0.0, MAX_TICK_SECONDS) : 0.0;
  const double acc = rt.step_accumulator + taken;
  const double whole = std::floor(acc / STEP_SECONDS);
  const std::uint64_t steps = whole > 0.0 ? static_cast<std::uint64_t>(whole) : 0;
  rt.step_accumulator = acc - static_cast<double>(steps) * STEP_SECONDS;
  return steps;
}

// Queues one click when auto mode has waited long enough at a click wait.
void auto_advance(EngineRuntime& rt) {
  const WaitRecord& w = rt.wait_record;
  const auto kind = static_cast<std::uint8_t>(w.wait_kind);
  if (w.in_click_wait != 1 || (kind != 4 && kind != 5) || w.skip != 0 || !rt.auto_mode) return;
  const std::uint64_t speed = std::clamp<std::uint32_t>(rt.auto_speed, 10, 1000);
  const std::uint64_t delay = (4 * w.non_empty_cells + 90) * speed / 100;
  if (rt.engine_step >= rt.wait_start_step + delay && rt.last_auto_click_step <= rt.wait_start_step) {
    rt.last_auto_click_step = rt.engine_step;
    rt.input_queue.push_back(EngineInput::of(EngineInput::Kind::CLICK));
  }
}

// One batch per engine frame: a pointer position before another input reaches the engine a frame
// earlier than that input.
std::vector<std::vector<EngineInput>> cut_batches(std::vector<EngineInput> inputs) {
  std::vector<std::vector<EngineInput>> batches(1);
  bool previous_pointer = false;
  for (EngineInput& input : inputs) {
    const bool pointer = is_pointer(input);
    if (previous_pointer && !pointer) batches.emplace_back();
    batches.back().push_back(std::move(input));
    previous_pointer = pointer;
  }
  std::erase_if(batches, [](const std::vector<EngineInput>& b) { return b.empty(); });
  return batches;
}

void log_step_timeout(EngineRuntime& rt) {
  const StepProgress& p = *rt.mailbox->step_context;
  log_to_ring(*rt.mailbox, 1,
              fmt::format("STEP_WAIT timeout ({} ms): scn={} blk={} offset=0x{:x} last_opcode=0x{:02x} steps={}",
                          STEP_WAIT.count(), p.scn.load(std::memory_order_relaxed),
                          p.blk.load(std::memory_order_relaxed), p.offset.load(std::memory_order_relaxed),
                          p.last_opcode.load(std::memory_order_relaxed),
                          p.step_counter.load(std::memory_order_relaxed)));
}

// Grants the engine `grant` frames with the batches, waits until it presented the last one and
// takes the frame while still holding the mailbox lock. False when the wait timed out.
bool grant_and_wait(EngineRuntime& rt, std::vector<std::vector<EngineInput>>& batches, std::uint64_t grant,
                    EngineEnd& end) {
  EngineMailbox& mb = *rt.mailbox;
  std::uint64_t target = 0;
  {
    PoisonMutex::Guard guard = lock_mailbox(mb);
    for (std::vector<EngineInput>& batch : batches) mb.batches.push_back(std::move(batch));
    // Counted from the last presented frame: an unused earlier grant is replaced, not added to.
    mb.granted_step = mb.boundary_step + grant;
    target = mb.granted_step;
  }
  mb.wakeup.notify_all();
  // An unchanged frame is answered within microseconds: polling for that long first spares the
  // engine a wake-up call and this thread a sleep. The poll is bounded, so a busy frame costs at
  // most ANSWER_POLL of this thread before it sleeps as before.
  const auto poll_end = std::chrono::steady_clock::now() + ANSWER_POLL;
  while (mb.boundary_step.load() < target && std::chrono::steady_clock::now() < poll_end) pause_briefly();
  PoisonMutex::Guard guard = lock_mailbox(mb);
  const auto deadline = std::chrono::steady_clock::now() + STEP_WAIT;
  bool answered = true;
  while (mb.boundary_step < target && !mb.exited) {
    if (mb.wakeup.wait_until(guard.unique(), deadline) == std::cv_status::timeout) {
      answered = mb.boundary_step >= target || mb.exited;
      break;
    }
    guard.check(MAILBOX_POISONED);
  }
  end = take_published(rt, mb, false);
  return answered;
}

std::int32_t fail_tick(EngineRuntime& rt) {
  set_last_error_c(rt, status_text(rt));
  return -1;
}

std::int32_t tick_locked(EngineRuntime& rt, double seconds) {
  if (rt.exited) return rt.error_text ? fail_tick(rt) : 0;
  if (!rt.started) return fail_tick(rt);
  // Paused time is not banked.
  if (rt.paused) return 1;

  std::uint64_t steps = take_steps(rt, seconds);
  auto_advance(rt);
  std::vector<EngineInput> inputs = std::exchange(rt.input_queue, {});
  const bool has_non_pointer = std::any_of(inputs.begin(), inputs.end(), [](const EngineInput& i) { return !is_pointer(i); });
  std::vector<std::vector<EngineInput>> batches = cut_batches(std::move(inputs));
  const std::uint64_t b = batches.size();
  // Input always gets a frame per batch, paid for by borrowing time from the following ticks.
  if (has_non_pointer && b > steps) {
    rt.step_accumulator = std::max(rt.step_accumulator - static_cast<double>(b - steps) * STEP_SECONDS, MIN_ACCUMULATOR);
    steps = b;
  }
  const std::uint32_t multiplier = rt.skip_held ? SKIP_MULTIPLIER : std::clamp<std::uint32_t>(rt.frame_multiplier, 1, 16);
  std::uint64_t grant = std::min(steps * multiplier, MAX_STEPS_PER_TICK * multiplier);
  if (grant == 0) {
    for (std::vector<EngineInput>& batch : batches) {
      for (EngineInput& input : batch) rt.input_queue.push_back(std::move(input));
    }
    return 1;
  }
  grant = std::max(grant, b);

  EngineEnd end;
  const bool answered = grant_and_wait(rt, batches, grant, end);
  rt.hung = !answered;
  if (!answered) log_step_timeout(rt);
  finish_publication(rt, std::move(end), false);
  if (rt.exited) return rt.error_text ? fail_tick(rt) : 0;
  return 1;
}

}  // namespace

std::int32_t run_tick(EngineRuntime* runtime, double seconds) {
  if (runtime == nullptr) return -1;
  PoisonMutex::Guard state = runtime->state_lock.lock();
  return guarded(*runtime, [&] { return tick_locked(*runtime, seconds); });
}

}  // namespace kovra
