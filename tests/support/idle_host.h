#pragma once
// A host that grants every step at once, with no input and no audio, and keeps the frame clock:
// what a runtime with an idle player looks like to the engine. Benchmarks count its frames; it
// allocates nothing per frame.
#include <cstdint>
#include <vector>

#include "core/engine/host_services.h"

namespace kovra::test {

class IdleHost : public HostServices {
 public:
  std::uint64_t frames = 0;

  bool present_frame(const FrameReport&) override {
    ++frames;
    clock_.advance();
    return false;
  }
  bool snapshot_requested() override { return false; }
  void submit_snapshot(StateSnapshot) override {}
  int wait_for_step(std::vector<EngineInput>&) override { return 0; }
  std::uint64_t clock_ms() override { return clock_.now_ms(); }
  void game_started() override {}
  void game_ended() override {}
  void play_track(std::uint32_t) override {}
  void stop_track() override {}
  void halt_track() override {}
  void set_track_volume(std::int32_t) override {}
  bool track_stopped() override { return false; }
  void loop_started() override {}
  void loop_ended() override {}
  void load_pcm(std::vector<std::uint8_t>) override {}
  void play_pcm() override {}
  void stop_pcm() override {}
  bool pcm_playing() override { return false; }

 private:
  FrameClock clock_;
};

}  // namespace kovra::test
