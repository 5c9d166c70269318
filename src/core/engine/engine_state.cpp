/*
 * Bookkeeping for a running game: it builds scenario file names, publishes step progress, hashes
 * state words, checks the game part's type, and makes scene points. Missing resources and recent
 * opcodes go into histories that drop their oldest entry when full, so a long run cannot grow
 * them. Only the step progress is atomic; the rest relies on use from one thread.
 */
#include "core/engine/engine_state.h"

#include <fmt/format.h>

#include <limits>

namespace kovra {

std::string scenario_file_name(const GameProfile& profile, std::int32_t scn) {
  return fmt::format(fmt::runtime(profile.scenario_pattern), scn);
}

void note_step_progress(StepProgress& progress, std::int32_t scn, std::int32_t blk,
                        std::int64_t position, std::uint8_t opcode) {
  std::uint32_t offset = 0xFFFFFFFFu;
  // The strict upper bound keeps 0xFFFFFFFF for positions that do not fit: -1 and 0x100000000 both
  // store it.
  if (position >= 0 && position < 0xFFFFFFFFll) offset = static_cast<std::uint32_t>(position);
  progress.scn.store(scn, std::memory_order_relaxed);
  progress.blk.store(blk, std::memory_order_relaxed);
  progress.offset.store(offset, std::memory_order_relaxed);
  progress.last_opcode.store(position < 0 ? std::uint8_t{0} : opcode, std::memory_order_relaxed);
  progress.step_counter.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t fnv1a64_words(const std::int32_t* words, std::size_t count) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < count; ++i) {
    const auto word = static_cast<std::uint32_t>(words[i]);
    for (int b = 0; b < 4; ++b) {
      // Shifting instead of reading memory keeps the digest independent of host byte order:
      // 0x01020304 feeds 04, 03, 02, 01.
      hash ^= (word >> (8 * b)) & 0xFFu;
      hash *= 0x100000001b3ull;
    }
  }
  return hash;
}

void GamePart::check(const std::type_info& wanted) const {
  if (type_ == nullptr || *type_ != wanted) {
    throw EngineFault(fmt::format("game part holds {}, not {}",
                                  type_ == nullptr ? "nothing" : type_->name(), wanted.name()));
  }
}

void MissingResourceLog::add(std::string key) {
  // Only the newest key is compared, so a, a, b, a is kept as a, b, a.
  if (!keys_.empty() && keys_.back() == key) return;
  if (keys_.size() == CAPACITY) keys_.pop_front();
  keys_.push_back(std::move(key));
}

void RecentOpRing::push(const RecentOp& op) {
  slots[next] = op;
  next = (next + 1) % CAPACITY;
  if (count < CAPACITY) ++count;
}

std::vector<RecentOp> RecentOpRing::in_order() const {
  std::vector<RecentOp> out;
  out.reserve(count);
  // Once the ring is full, the next slot to overwrite holds the oldest entry: after 70 pushes next
  // is 6, so reading runs 6 to 63, then 0 to 5.
  const std::size_t start = count == CAPACITY ? next : 0;
  for (std::size_t i = 0; i < count; ++i) out.push_back(slots[(start + i) % CAPACITY]);
  return out;
}

ScenePoint fresh_scene_point() {
  ScenePoint point;
  // 255 means no character; the default 0 would not.
  point.character_no = {255, 255, 255};
  point.blk = 1;
  return point;
}

ScenePoint live_scene_point(const EngineState& state) {
  ScenePoint point;
  // The unsigned difference wraps and the cast restores its sign, so position 90 in a block
  // starting at 100 gives -10.
  point.scn_offset = static_cast<std::int64_t>(state.script_position - state.block_start);
  point.bg_no = state.bg_no;
  point.character_no = state.character_no;
  point.scn = state.scn;
  point.blk = state.blk;
  point.current_music = static_cast<std::int32_t>(state.music_track);
  point.bg_type = state.bg_type;
  return point;
}

}  // namespace kovra
