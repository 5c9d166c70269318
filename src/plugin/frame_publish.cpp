/*
 * Moves what the engine left in its mailbox into the runtime state, and answers the host's
 * requests for pixels, status and sound from there. publish_frame runs take_published under the
 * mailbox lock, then finish_publication after letting it go, so that listing the save files does
 * not keep that lock. Counters such as frame_generation and text_serial rise when the content
 * behind them changes, which lets a reader skip what it has already seen. Sound takes a separate
 * path with its own locks and does not touch the state lock.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/mixer.h"
#include "plugin/runtime.h"

namespace kovra {

namespace {

static_assert(std::endian::native == std::endian::little, "RGBA words are built little-endian");

// The bytes R, G, B, 255 of a 0x00RRGGBB word, as one little-endian word.
constexpr std::uint32_t rgba_word(std::uint32_t p) {
  // For example 0x00112233 becomes 0xFF332211, which lies in memory as 11 22 33 FF.
  return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
}

// Converts pixels [first, first + n) of the words into the RGBA bytes, comparing before writing;
// true when a pixel changed. Blocks of pixels are compared branch-free and written only when one
// of them differs.
bool convert_run(const std::uint32_t* words, std::uint8_t* out, std::size_t first, std::size_t n) {
  constexpr std::size_t BLOCK = 64;
  bool changed = false;
  for (std::size_t start = first; start < first + n; start += BLOCK) {
    // The last block may be short: 150 pixels are handled as 64, 64 and 22.
    const std::size_t m = std::min(BLOCK, first + n - start);
    std::uint32_t diff = 0;
    for (std::size_t j = 0; j < m; ++j) {
      std::uint32_t current;
      std::memcpy(&current, out + 4 * (start + j), 4);
      // Differing bits pile up in diff, so it is zero only when the whole block is equal.
      diff |= current ^ rgba_word(words[start + j]);
    }
    if (diff == 0) continue;
    for (std::size_t j = 0; j < m; ++j) {
      const std::uint32_t value = rgba_word(words[start + j]);
      std::memcpy(out + 4 * (start + j), &value, 4);
    }
    changed = true;
  }
  return changed;
}

// Takes the mailbox's 0x00RRGGBB frame into the RGBA buffer: only the pixels written since the last
// publication, or all of them when the size changed. Raises the generation when a pixel or the
// size changed. The caller holds both locks.
void copy_pixels(EngineRuntime& rt, EngineMailbox& mb) {
  // The fps limit counts from here, whether or not a pixel turns out to differ.
  rt.last_frame_copy = std::chrono::steady_clock::now();
  const std::int32_t w = mb.width > 0 && mb.width <= INT32_MAX ? static_cast<std::int32_t>(mb.width) : 0;
  const std::int32_t h = mb.height > 0 && mb.height <= INT32_MAX ? static_cast<std::int32_t>(mb.height) : 0;
  const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  // The byte size alone is not enough: 4 by 2 and 2 by 4 pixels both take 32 bytes.
  const bool resized = size != rt.frame_rgba.size() || w != rt.frame_width || h != rt.frame_height;
  bool changed = resized;
  rt.frame_rgba.resize(size, 0);
  // The words and the size may disagree; the smaller count bounds both reading and writing.
  const std::size_t pixels = std::min(mb.frame_words.size(), size / 4);
  const std::uint32_t* words = mb.frame_words.data();
  std::uint8_t* out = rt.frame_rgba.data();
  if (resized) {
    // The conversion stands left of the || so that it runs even when changed is already true.
    changed = convert_run(words, out, 0, pixels) || changed;
  } else {
    const auto width = static_cast<std::size_t>(w);
    mb.frame_changed.for_each([&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
      const std::size_t first = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x0);
      // A run that starts past the available pixels is dropped; this also keeps pixels - first
      // below from wrapping round.
      if (first >= pixels) return;
      changed = convert_run(words, out, first, std::min(static_cast<std::size_t>(x1 - x0), pixels - first)) || changed;
    });
  }
  // The marks go only once their pixels are taken. A publication held back by the fps limit leaves
  // them in place for the next one.
  mb.frame_changed.clear();
  rt.frame_width = w;
  rt.frame_height = h;
  if (changed) ++rt.frame_generation;
}

// Pixels are held back by the fps limit (never the first publication).
bool pixels_due(const EngineRuntime& rt, bool first) {
  if (first || !rt.last_frame_copy || rt.fps_limit <= 0) return true;
  const auto now = std::chrono::steady_clock::now();
  const double elapsed =
      now < *rt.last_frame_copy ? 0.0 : std::chrono::duration<double>(now - *rt.last_frame_copy).count();
  // The 2 ms of slack let a frame through that comes slightly early: at a limit of 60 it is due
  // after about 14.7 ms instead of 16.7.
  return elapsed >= 1.0 / rt.fps_limit - 0.002;
}

bool same_list(const std::vector<CommandCopy>& a, const std::vector<CommandCopy>& b) { return a == b; }

// Latches the page text of each click wait once, for copy_page_text.
void latch_page_text(EngineRuntime& rt) {
  const WaitRecord& w = rt.wait_record;
  // wait_counter tells one wait from the next. An empty page leaves latch_mark alone, so text that
  // arrives later in the same wait is still latched.
  if (w.in_click_wait == 1 && static_cast<std::uint8_t>(w.wait_kind) >= 4 && !rt.page_text.empty() &&
      w.wait_counter != rt.latch_mark) {
    rt.latch_mark = w.wait_counter;
    rt.latched_page_text = rt.page_text;
    ++rt.text_serial;
  }
}

}  // namespace

// Must run with the state lock and the mailbox lock held. The wait is compared before wait_record
// is overwritten, as the old record is what shows that a new wait began. The returned end is
// handled later by finish_publication, outside the mailbox lock.
EngineEnd take_published(EngineRuntime& rt, EngineMailbox& mb, bool first) {
  rt.engine_step = mb.boundary_step;
  // Auto-advance counts from the frame at which the wait began.
  if (mb.wait_record.wait_kind != rt.wait_record.wait_kind ||
      mb.wait_record.in_click_wait != rt.wait_record.in_click_wait || rt.last_wait_kind == 255) {
    rt.wait_start_step = mb.boundary_step;
    rt.last_wait_kind = static_cast<std::uint8_t>(mb.wait_record.wait_kind);
  }
  rt.wait_record = mb.wait_record;
  if (!same_list(rt.command_list, mb.commands)) rt.command_list = mb.commands;
  if (rt.page_text != mb.page_text) rt.page_text = mb.page_text;
  if (pixels_due(rt, first) && !mb.frame_words.empty()) copy_pixels(rt, mb);
  return EngineEnd{mb.engine_error, mb.exited};
}

void finish_publication(EngineRuntime& rt, EngineEnd end, bool first) {
  latch_page_text(rt);
  const std::filesystem::path save_root = rt.save_root;
  // The save list is read again every 30 engine steps at most: after a refresh at step 90 the next
  // comes at step 120 or later.
  if (first || rt.engine_step >= rt.last_save_refresh_step + 30) {
    rt.last_save_refresh_step = rt.engine_step;
    refresh_save_list(save_root, rt.save_files, rt.save_generation);
  }
  if (end.exited) {
    rt.exited = true;
    rt.error_text = std::move(end.error);
    // Read once more at the end, so that saves written since the last periodic refresh are listed.
    refresh_save_list(save_root, rt.save_files, rt.save_generation);
  }
}

// Takes only the mailbox lock itself; the state lock is the caller's to hold.
void publish_frame(EngineRuntime& rt, bool first) {
  EngineEnd end;
  {
    PoisonMutex::Guard guard = lock_mailbox(*rt.mailbox);
    end = take_published(rt, *rt.mailbox, first);
  }
  finish_publication(rt, std::move(end), first);
}

// The sizes are written even when there are no pixels yet and null is returned; each size pointer
// may be null. The stride counts bytes, so a width of 640 gives 2560.
const std::uint8_t* frame_pixels(EngineRuntime* rt, std::int32_t* width, std::int32_t* height,
                                 std::int32_t* stride) {
  if (rt == nullptr) return nullptr;
  PoisonMutex::Guard state = rt->state_lock.lock();
  if (width != nullptr) *width = rt->frame_width;
  if (height != nullptr) *height = rt->frame_height;
  if (stride != nullptr) *stride = rt->frame_width * 4;
  return rt->frame_rgba.empty() ? nullptr : rt->frame_rgba.data();
}

std::int32_t frame_info(EngineRuntime* rt, RuntimeStatus* status) {
  if (rt == nullptr || status == nullptr) return -1;
  PoisonMutex::Guard state = rt->state_lock.lock();
  return guarded(*rt, [&] {
    // Filled locally and copied out as the last step, so a fault on the way leaves the host's
    // status as it was.
    RuntimeStatus s;
    s.width = rt->frame_width;
    s.height = rt->frame_height;
    s.game = static_cast<std::uint32_t>(rt->game_kind) + 1;
    s.running = rt->started && !rt->exited ? 1 : 0;
    s.paused = rt->paused;
    s.skip_mode = rt->wait_record.skip;
    s.auto_mode = rt->auto_mode;
    s.skip_held = rt->skip_held;
    s.muted = rt->muted;
    // No limit, stored as 0, is reported as 60.
    s.fps = rt->fps_limit > 0 ? rt->fps_limit : 60;
    s.wait_kind = static_cast<std::uint32_t>(rt->wait_record.wait_kind);
    s.scn = rt->wait_record.scn;
    s.blk = rt->wait_record.blk;
    s.music_track = static_cast<std::int32_t>(rt->wait_record.music_track);
    s.has_music = rt->has_music;
    s.engine_step = rt->engine_step;
    s.frame_generation = rt->frame_generation;
    s.save_generation = rt->save_generation;
    s.screenshot_count = rt->screenshot_count;
    s.text_serial = rt->text_serial;
    {
      // The audio lock is taken inside the state lock here; taking them in the opposite order
      // elsewhere could deadlock.
      PoisonMutex::Guard audio = rt->audio_lock.lock();
      if (!audio.poisoned() && rt->audio_shared) s.frames_played = rt->audio_shared->frames_played.load();
    }
    s.warning_count = rt->mailbox->log_ring.warning_count.load();
    s.error_count = rt->mailbox->log_ring.error_count.load();
    *status = s;
    return 0;
  });
}

// Fills two samples per frame. The source is copied out under the audio lock and kept alive by its
// shared_ptr, so mixing runs without that lock. With no source the buffer is filled with silence
// and still counts as delivered.
std::int32_t pull_audio(EngineRuntime* rt, std::int16_t* buffer, std::int32_t frames) {
  if (buffer == nullptr || frames < 1) return 0;
  const std::size_t n = static_cast<std::size_t>(frames) * 2;
  std::shared_ptr<BgmShared> shared;
  if (rt != nullptr) {
    PoisonMutex::Guard audio = rt->audio_lock.lock();
    shared = rt->audio_shared;
  }
  if (!shared) {
    std::fill(buffer, buffer + n, std::int16_t{0});
    return frames;
  }
  // The scratch buffer is shared by all calls, so it stays locked until the last sample is
  // converted.
  PoisonMutex::Guard scratch = rt->scratch_lock.lock();
  rt->audio_scratch.assign(n, 0.0f);
  mix_output(*shared, rt->audio_scratch);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = rt->audio_scratch[i];
    // 0.5 becomes 16383 and 1.5 is held at 32767. NaN needs its own case, since it would pass
    // through clamp and has no defined integer value.
    const float scaled = std::isnan(x) ? 0.0f : std::clamp(x * 32767.0f, -32768.0f, 32767.0f);
    buffer[i] = static_cast<std::int16_t>(scaled);
  }
  return frames;
}

std::int32_t set_text_layout_tracking(EngineRuntime* rt, bool on) {
  if (rt == nullptr) return -1;
  PoisonMutex::Guard state = rt->state_lock.lock();
  return guarded(*rt, [&] {
    rt->layout->tracking.store(on, std::memory_order_release);
    if (on) {
      PoisonMutex::Guard layout = rt->mailbox->layout_lock.lock();
      // The latest known layout is published at once, so that switching on does not have to wait
      // for the next one.
      if (!layout.poisoned() && rt->mailbox->last_layout) {
        publish_text_layout(rt->layout->store, *rt->mailbox->last_layout);
      }
    } else {
      clear_text_layout(rt->layout->store);
    }
    return 0;
  });
}

}  // namespace kovra
