/*
 * Plays the host's side of the engine loop from a script. present_frame records the frame and
 * wait_for_step then answers for it: 0 grants a step, 1 asks for a snapshot and 2 stops. The
 * number of recorded frames is the key they share, so scripted batches, snapshot requests and both
 * stops are looked up under the present just made. Going over the frame budget sets a flag that
 * makes every later wait stop.
 */
#include "support/fake_host.h"

#include <gtest/gtest.h>

#include <bit>

namespace kovra::test {

std::uint64_t hash_pixels(const std::vector<std::uint32_t>& pixels) {
  // Every present is hashed, so the hash runs four independent lanes of one multiply and one
  // rotation over two pixels at a time instead of one chain of four multiplies a pixel: a long run
  // of frames spent most of its time here.
  constexpr std::uint64_t MUL = 0x9E3779B97F4A7C15ull;
  // A multiply carries differences only towards higher bits; the rotation brings them back down
  // for the next round.
  const auto mix = [](std::uint64_t h, std::uint64_t v) { return std::rotl((h ^ v) * MUL, 31); };
  const auto pair = [&](std::size_t i) { return std::uint64_t{pixels[i]} | std::uint64_t{pixels[i + 1]} << 32; };
  std::uint64_t a = 0xcbf29ce484222325ull, b = a + 1, c = a + 2, d = a + 3;
  const std::size_t n = pixels.size();
  std::size_t i = 0;
  // With 19 pixels, two rounds take 16, two pixels to each lane a round, and the last three go
  // into lane a one by one.
  for (; i + 8 <= n; i += 8) {
    a = mix(a, pair(i));
    b = mix(b, pair(i + 2));
    c = mix(c, pair(i + 4));
    d = mix(d, pair(i + 6));
  }
  for (; i < n; ++i) a = mix(a, pixels[i]);
  // Starting from the pixel count and mixing the lanes in a fixed order makes both the length and
  // the lane a pixel fell in matter.
  std::uint64_t hash = n;
  for (const std::uint64_t h : {a, b, c, d}) hash = mix(hash, h);
  return hash ^ (hash >> 29);
}

namespace {

// Indexes b by the rows and cells of a, so both pages need the same shape.
bool same_cells(const TextPage& a, const TextPage& b) {
  for (std::size_t r = 0; r < a.rows.size(); ++r) {
    for (std::size_t c = 0; c < a.rows[r].cells.size(); ++c) {
      if (a.rows[r].cells[c].glyph != b.rows[r].cells[c].glyph || a.rows[r].cells[c].attr != b.rows[r].cells[c].attr) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void FakeHost::queue_batch(std::uint64_t frame, std::vector<EngineInput> batch) {
  script_[frame].push_back(std::move(batch));
}

bool FakeHost::present_frame(const FrameReport& report) {
  // The clock moves before anything is recorded, so the first record already shows one advance.
  clock_.advance();
  FrameRecord record;
  record.frame = frames_.size() + 1;
  for (const CommandEntry& entry : report.commands) record.commands.emplace_back(entry.id, entry.enabled);
  record.overlays.assign(report.overlays.begin(), report.overlays.end());
  record.page = report.page;
  record.page_revision = report.page_revision;
  // Must run before the new record is pushed, while frames_.back() is still the previous present.
  if (!frames_.empty() && frames_.back().page_revision == report.page_revision &&
      !same_cells(frames_.back().page, report.page)) {
    ADD_FAILURE() << "frame " << record.frame << ": the page's cells changed under the same page revision";
  }
  record.wait = report.wait;
  record.shown_hash = hash_pixels(report.display.shown);
  record.width = report.display.width;
  record.height = report.display.height;
  record.clock_ms = clock_ms();
  if (keep_pixels_) record.shown = report.display.shown;
  frames_.push_back(std::move(record));

  const std::uint64_t frame = frames_.size();
  // With a budget of 3, presents 1 to 3 pass and the 4th fails the test; the flag keeps later
  // presents from reporting it again.
  if (frame > budget_) {
    if (!over_budget_) ADD_FAILURE() << "engine ran past its frame budget of " << budget_;
    over_budget_ = true;
    return true;
  }
  if (auto plan = snapshot_plan_.find(frame); plan != snapshot_plan_.end()) pending_snapshots_ += plan->second;
  return stop_present_ && *stop_present_ == frame;
}

bool FakeHost::snapshot_requested() { return pending_snapshots_ > 0; }

void FakeHost::submit_snapshot(StateSnapshot snapshot) {
  snapshots_.emplace_back(frames_.size(), std::move(snapshot));
  // A snapshot submitted without a request is stored too, and the count stays at zero.
  if (pending_snapshots_ > 0) --pending_snapshots_;
}

int FakeHost::wait_for_step(std::vector<EngineInput>& inputs) {
  if (over_budget_) return 2;
  // Checked before the stop and the inputs, so snapshots due at a frame are served before either;
  // each submission lowers the count until the wait moves on.
  if (pending_snapshots_ > 0) return 1;
  const std::uint64_t frame = frames_.size();
  if (stop_wait_ && *stop_wait_ == frame) return 2;
  // At most one batch per granted step: a second scripted batch waits for the next frame.
  if (auto it = script_.find(frame); it != script_.end()) {
    // The batches are moved out first because erasing the entry destroys its list.
    std::vector<std::vector<EngineInput>> batches = std::move(it->second);
    script_.erase(it);
    for (EngineInput& in : batches.front()) inputs.push_back(std::move(in));
    if (batches.size() > 1) {
      auto& later = script_[frame + 1];
      // If A, B and C are queued for frame 5, A goes out now and B and C go ahead of anything
      // already queued for frame 6, which keeps the queued order.
      later.insert(later.begin(), std::make_move_iterator(batches.begin() + 1),
                   std::make_move_iterator(batches.end()));
    }
    return 0;
  }
  // Without a reaction, or when it returns nothing, the step is still granted with no new input.
  if (on_frame && !frames_.empty()) {
    if (auto batch = on_frame(frames_.back())) {
      for (EngineInput& in : *batch) inputs.push_back(std::move(in));
    }
  }
  return 0;
}

void FakeHost::play_track(std::uint32_t track) { audio_log_.push_back("play_track " + std::to_string(track)); }

void FakeHost::set_track_volume(std::int32_t level) {
  audio_log_.push_back("set_track_volume " + std::to_string(level));
}

bool FakeHost::track_stopped() {
  audio_log_.push_back("track_stopped");
  return track_stopped_result;
}

void FakeHost::load_pcm(std::vector<std::uint8_t> pcm) {
  audio_log_.push_back("load_pcm " + std::to_string(pcm.size()));
}

bool FakeHost::pcm_playing() {
  audio_log_.push_back("pcm_playing");
  return pcm_playing_result;
}

}  // namespace kovra::test
