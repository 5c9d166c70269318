/*
 * Gives the host a view of the engine: a copied snapshot of the running state, and answers about
 * save files and menu captions that need no running game. push_recent_op and note_unknown_opcode
 * fill the diagnostic stores while scripts run, and build_state_snapshot later copies them out
 * together with the save points, counters and archive sizes. Whatever differs between games, such
 * as the state digest and the bookmark decoding, goes through that game's hooks.
 */
#include "core/engine/snapshot.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "core/encoding/save_names.h"

namespace kovra {
namespace {

// Each field is loaded on its own with relaxed order. If another thread is writing the record
// meanwhile, the copy may mix values of two neighbouring steps, so it serves for display and not
// for decisions.
void copy_progress(const StepProgress& progress, StateSnapshot& out) {
  out.progress_step_counter = progress.step_counter.load(std::memory_order_relaxed);
  out.progress_scn = progress.scn.load(std::memory_order_relaxed);
  out.progress_blk = progress.blk.load(std::memory_order_relaxed);
  out.progress_offset = progress.offset.load(std::memory_order_relaxed);
  out.progress_opcode = progress.last_opcode.load(std::memory_order_relaxed);
}

}  // namespace

StateSnapshot build_state_snapshot(const EngineState& state) {
  const GameProfile& profile = *state.profile;
  StateSnapshot out;
  // A negative scn has no file to name, so the name keeps its default.
  if (state.scn >= 0) out.scenario_file = scenario_file_name(profile, state.scn);
  out.digest = state.hooks->state_digest(state);
  out.recent_ops = state.recent_ops.in_order();
  out.missing_resources.assign(state.missing.keys().begin(), state.missing.keys().end());
  out.save_point = state.save_point;
  out.select_point = state.select_point;
  out.main_archive = std::string(profile.main_archive);
  out.block_start = state.block_start;
  out.script_position = state.script_position;
  out.wait_counter = state.wait_counter;
  out.run_counter = state.run_counter;
  out.ending_counter = state.ending_counter;
  out.backlog_length = state.backlog.size();
  out.main_archive_entries = state.main_archive.entries.size();
  if (state.second_archive) {
    out.second_archive = std::string(profile.second_archive);
    out.second_archive_entries = state.second_archive->entries.size();
  }
  out.unhandled_opcodes.assign(state.unhandled_opcodes.begin(), state.unhandled_opcodes.end());
  // A state from engine_state_new has a progress record; the test covers one built by other means,
  // whose progress fields then keep their defaults.
  if (state.progress) copy_progress(*state.progress, out);
  out.scn = state.scn;
  out.blk = state.blk;
  out.choice_count = state.choice_count;
  out.bg_no = state.bg_no;
  out.character_no = state.character_no;
  out.music_track = state.music_track;
  out.read_before = state.read_before;
  out.in_click_wait = state.in_click_wait;
  out.in_ending = state.in_ending;
  out.bg_type = state.bg_type;
  out.wait_kind = state.wait_kind;
  return out;
}

void note_unknown_opcode(EngineState& state, std::uint8_t opcode) {
  std::uint64_t& count = state.unhandled_opcodes[opcode];
  // The count stops at the largest value, since one more would wrap it to 0 and make a frequent
  // opcode look unseen.
  if (count != std::numeric_limits<std::uint64_t>::max()) ++count;
}

void push_recent_op(EngineState& state, std::uint64_t offset, std::uint8_t opcode) {
  // Takes scn and blk as they are now, so the push must come before the opcode's handler runs: a
  // jump would replace both.
  state.recent_ops.push(RecentOp{offset, state.scn, state.blk, opcode});
}

std::optional<SaveInspection> inspect_save(std::span<const GameEntry> games, std::string_view name,
                                           std::span<const std::uint8_t> bytes) {
  const SaveSlot parsed = parse_save_slot_name(name);
  // The cast is made before the value is known to be a listed game. The search below is the check:
  // a kind that no entry has ends in none.
  const auto game = static_cast<GameKind>(parsed.game);
  const auto found = std::find_if(games.begin(), games.end(),
                                  [&](const GameEntry& entry) { return entry.profile->kind == game; });
  if (found == games.end()) return std::nullopt;
  const GameProfile& profile = *found->profile;
  SaveInspection out;
  out.game = game;
  // Slot 99 means the system file only in games that have one. With a system file size of 0 the
  // same slot is decoded as an ordinary bookmark.
  if (profile.system_file_size != 0 && parsed.slot == 99) {
    out.complete = bytes.size() == profile.system_file_size;
    return out;
  }
  const GameHooks& hooks = *found->hooks;
  // The decoder fills a game part as well as the point. This throwaway one takes that output, so
  // no running game is changed.
  GamePart scratch = hooks.new_game_part();
  ScenePoint point;
  hooks.decode_bookmark(bytes, point, scratch);
  out.slot = static_cast<std::int32_t>(parsed.slot);
  out.point = point;
  // The length is judged apart from the decoding: a file one byte short or one byte long still
  // yields its point, with complete left false.
  out.complete = bytes.size() == profile.bookmark_size;
  return out;
}

std::string_view menu_caption(std::string_view id) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> CAPTIONS{{
      {"end", "End GAME"},
      {"load", "Load Data"},
      {"save", "Save Data"},
      {"image", "View Image"},
      {"title", "Go To Title"},
      {"select", "Skip till Choice"},
      {"before", "Previous Choice"},
      {"screen", "Full Screen Mode"},
      {"window", "Window Mode"},
  }};
  for (const auto& [key, caption] : CAPTIONS) {
    if (key == id) return caption;
  }
  // The captions are literals and live as long as the program, but this view lives only as long as
  // the caller's text.
  return id;
}

}  // namespace kovra
