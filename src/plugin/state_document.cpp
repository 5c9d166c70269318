/*
 * Builds the JSON document that shows the host the state of the game and of the runtime around it.
 * First capture decides where the snapshot comes from: a running engine is asked through the
 * mailbox and waited for, while a faulted or exited one has left a cached snapshot there. Then
 * build_state_document joins that snapshot with the engine's progress record, the mailbox's logs
 * and missing keys, and the runtime's own fields, using small helpers for the larger sections.
 * Without a snapshot those sections take zero, null, empty or runtime values, so the document
 * keeps its shape.
 */
#include "plugin/state_document.h"

#include <algorithm>
#include <chrono>
#include <deque>

#include <fmt/format.h>

#include "core/engine/snapshot.h"
#include "core/games/game_registry.h"
#include "plugin/game_texts.h"
#include "plugin/runtime.h"

namespace kovra {

namespace {

// The caller holds state_lock during this wait, so a longer one would also hold up run_tick, which
// takes the same lock.
constexpr auto SNAPSHOT_WAIT = std::chrono::milliseconds(200);

// The snapshot is held by value so that the document can be built after the mailbox lock is
// released. The two views own no text: what they point to must outlive the Capture.
struct Capture {
  std::string_view status;
  std::string_view safepoint = "cached";
  std::optional<StateSnapshot> snapshot;
};

// A negative number names no script and gives "", which the document shows as a null activeScript.
std::string scenario_name(GameKind game, std::int32_t scn) {
  if (scn < 0) return "";
  return scenario_file_name(game_profile(game), scn);
}

// Sixteen hex digits padded with zeros: 255 becomes "fnv1a64:00000000000000ff". Callers pass 0
// when there is no snapshot.
std::string digest_text(std::uint64_t value) { return fmt::format("fnv1a64:{:016x}", value); }

std::string_view wait_kind_name(WaitKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  // A kind beyond the name table reads as "main" instead of indexing past its end.
  return i < WAIT_KIND_NAMES.size() ? WAIT_KIND_NAMES[i] : std::string_view("main");
}

// The cached snapshot as the engine's end left it; the caller holds mailbox_lock.
Capture cached_capture(const EngineMailbox& mb) {
  return Capture{mb.engine_error ? "fault_cached" : "ok", mb.safepoint, mb.snapshot};
}

// Asks the engine for a fresh snapshot and waits for it, the engine's end or the deadline.
Capture request_capture(EngineRuntime& rt) {
  EngineMailbox& mb = *rt.mailbox;
  // A poisoned mailbox lock is used as it stands: the document must not fail.
  PoisonMutex::Guard guard = mb.mailbox_lock.lock();
  // An engine that has ended will not answer a request, so its last snapshot is taken without
  // waiting.
  if (mb.exited) return cached_capture(mb);
  mb.snapshot_requested = true;
  // Cleared under the same lock as the request is set, so an earlier answer cannot pass for the
  // answer to this request.
  mb.snapshot_ready = false;
  mb.wakeup.notify_all();
  // Fixed once before the loop: wake-ups that bring no answer do not extend the total wait.
  const auto deadline = std::chrono::steady_clock::now() + SNAPSHOT_WAIT;
  for (;;) {
    // Tested before the deadline, so an answer that arrives just as time runs out is still used.
    if (mb.snapshot_ready) return Capture{rt.paused ? "paused" : "ok", mb.safepoint, mb.snapshot};
    if (mb.exited) return cached_capture(mb);
    if (std::chrono::steady_clock::now() >= deadline) {
      // A late answer finds no request pending.
      mb.snapshot_requested = false;
      return Capture{"timed_out_engine_hung", "cached", mb.snapshot};
    }
    // The lock is released while sleeping, which lets the engine store its answer. The loop tests
    // everything again because a wake-up may be spurious or meant for another waiter.
    mb.wakeup.wait_until(guard.unique(), deadline);
  }
}

Capture capture(EngineRuntime& rt) {
  // The order of the cases matters: a recorded error wins over every other state, and the engine
  // is asked only when it has started and not exited.
  if (rt.error_text) {
    PoisonMutex::Guard guard = rt.mailbox->mailbox_lock.lock();
    return Capture{"fault_cached", rt.mailbox->safepoint, rt.mailbox->snapshot};
  }
  if (!rt.started) return Capture{"offline", "cached", std::nullopt};
  Capture c;
  if (rt.exited) {
    PoisonMutex::Guard guard = rt.mailbox->mailbox_lock.lock();
    c = cached_capture(*rt.mailbox);
  } else {
    c = request_capture(rt);
    if (c.status == "timed_out_engine_hung") return c;
  }
  // rt.hung is set when a tick's wait timed out. It replaces only "ok", so "paused" and
  // "fault_cached" remain visible even though a snapshot was obtained.
  if (c.status == "ok" && rt.hung) c.status = "timed_out_engine_hung";
  return c;
}

std::string_view phase(const EngineRuntime& rt, bool faulted) {
  // The first match wins: an engine that exited through a fault reads "faulted", not "halted", and
  // a paused one reads "paused" even at a click wait.
  if (faulted) return "faulted";
  if (rt.exited) return "halted";
  if (!rt.started) return "booting";
  if (rt.paused) return "paused";
  if (static_cast<std::uint8_t>(rt.wait_record.wait_kind) >= 3 || rt.wait_record.in_click_wait != 0) return "waiting";
  return "running";
}

// The type indexes the name table; a bg_type of 3 or more falls back to "background", the same
// text as 2.
Json scene_point_json(const ScenePoint& p) {
  static constexpr std::array<std::string_view, 3> BG_TYPES = {"visual", "hcg", "background"};
  return Json{{"bg_no", p.bg_no},
              {"bg_type", p.bg_type < BG_TYPES.size() ? BG_TYPES[p.bg_type] : std::string_view("background")},
              {"blk", p.blk},
              {"character_no", Json::array({p.character_no[0], p.character_no[1], p.character_no[2]})},
              {"current_music", p.current_music},
              {"scn", p.scn},
              {"scn_offset", p.scn_offset}};
}

// The newest 32 keys of the snapshot's and the mailbox's, oldest first, a repeat of the last skipped.
Json missing_resources(const std::optional<StateSnapshot>& snap, const std::vector<std::string>& mailbox_keys) {
  // Without a snapshot the mailbox's keys go out as they are, with no merging.
  if (!snap) return mailbox_keys;
  std::deque<std::string> merged;
  auto feed = [&](const std::string& key) {
    // Only neighbouring repeats are dropped: a, a, b, a becomes a, b, a.
    if (!merged.empty() && merged.back() == key) return;
    if (merged.size() >= MISSING_KEYS_MAX) merged.pop_front();
    merged.push_back(key);
  };
  // The snapshot's keys go in first, so they are the first to be pushed out at the limit: 20
  // distinct keys from each source lose the snapshot's oldest 8.
  for (const std::string& key : snap->missing_resources) feed(key);
  for (const std::string& key : mailbox_keys) feed(key);
  return Json(std::vector<std::string>(merged.begin(), merged.end()));
}

Json mounted_archives(GameKind game, const std::optional<StateSnapshot>& snap) {
  Json out = Json::array();
  if (snap) {
    out.push_back({{"entries", snap->main_archive_entries}, {"name", snap->main_archive}});
    if (snap->second_archive) {
      out.push_back({{"entries", snap->second_archive_entries}, {"name", *snap->second_archive}});
    }
    return out;
  }
  // The profile knows the archive names but not their entry counts, so those are null here rather
  // than 0.
  const GameProfile& profile = game_profile(game);
  out.push_back({{"entries", nullptr}, {"name", profile.main_archive}});
  if (!profile.second_archive.empty()) out.push_back({{"entries", nullptr}, {"name", profile.second_archive}});
  return out;
}

// "sampleNumbers" and "extras" from the digest.
std::pair<Json, Json> samples_and_extras(const std::optional<StateSnapshot>& snap) {
  Json samples = Json::object();
  Json extras = Json::object();
  if (!snap) return {samples, extras};
  const StateDigest& d = snap->digest;
  // Only non-zero registers are sampled, up to 64, and the key keeps the register's index: {0, 7,
  // 0, 5} gives flag[1] = 7 and flag[3] = 5.
  for (std::size_t i = 0; i < d.registers.size() && samples.size() < 64; ++i) {
    if (d.registers[i] != 0) samples[fmt::format("flag[{}]", i)] = d.registers[i];
  }
  for (const auto& [name, value] : d.named_values) {
    extras[name] = value;
    // The size is tested before the insertion, so samples stops growing at 128 entries, while
    // extras takes each named value regardless.
    if (samples.size() <= 127) samples[name] = value;
  }
  return {samples, extras};
}

Json data_section(const EngineRuntime& rt, const std::optional<StateSnapshot>& snap, Json samples) {
  const std::size_t flag_count = snap ? snap->digest.registers.size() : 0;
  // Counts over all registers, so it can exceed the number of flags sampled in samples_and_extras.
  const std::size_t non_zero =
      snap ? static_cast<std::size_t>(std::count_if(snap->digest.registers.begin(), snap->digest.registers.end(),
                                                    [](std::int32_t v) { return v != 0; }))
           : 0;
  const WaitRecord& w = rt.wait_record;
  // The flag and numeric variable counts are the same number. Of the switches only "seen" needs
  // the snapshot; the others come from the runtime and stay current without one.
  return Json{{"bankDigests", {{"flags", digest_text(snap ? snap->digest.registers_digest : 0)},
                               {"seen_flag", digest_text(snap ? snap->digest.seen_digest : 0)}}},
              {"flagCount", flag_count},
              {"nonZeroFlagCount", non_zero},
              {"numericVarCount", flag_count},
              {"redactionPolicy", "safe_primitives_only"},
              {"sampleNumbers", std::move(samples)},
              {"sampleSwitches", {{"auto_mode", rt.auto_mode},
                                  {"image_mode", w.window_hidden != 0},
                                  {"in_ending", w.in_ending != 0},
                                  {"seen", snap ? snap->read_before : false},
                                  {"skip", w.skip != 0}}},
              {"stringVarCount", 0}};
}

Json media_section(const EngineRuntime& rt, const std::optional<StateSnapshot>& snap) {
  const WaitRecord& w = rt.wait_record;
  // One layer is counted even with no characters, and 255 marks an unused character place: {3,
  // 255, 255} gives 2.
  const auto layers = snap ? 1 + std::count_if(snap->character_no.begin(), snap->character_no.end(),
                                               [](std::int32_t c) { return c != 255; })
                           : 1;
  // A track counts as loaded when its number is not 0, and as playing only when the runtime is
  // also not muted. A negative choice count is shown as 0 here, whereas "select_num" carries the
  // raw value.
  return Json{{"activeLayers", layers},
              {"audioVoicesLoaded", w.music_track != 0 ? 1 : 0},
              {"audioVoicesPlaying", w.music_track != 0 && !rt.muted ? 1 : 0},
              {"choiceCount", std::max(w.choice_count, 0)},
              {"loadedTextures", 0},
              {"logicalHeight", rt.frame_height},
              {"logicalWidth", rt.frame_width},
              {"moviePlaying", false},
              {"renderer", "software"}};
}

Json unimplemented_ops(const std::optional<StateSnapshot>& snap) {
  Json out = Json::object();
  if (!snap) return out;
  // Keys are hex text, as in the recent ops: opcode 10 becomes "0x0a".
  for (const auto& [opcode, count] : snap->unhandled_opcodes) out[fmt::format("0x{:02x}", opcode)] = count;
  return out;
}

Json command_list(const EngineRuntime& rt) {
  Json out = Json::array();
  for (const CommandCopy& c : rt.command_list) {
    out.push_back({{"command", c.id}, {"enabled", c.enabled}, {"label", menu_caption(c.id)}});
  }
  return out;
}

std::uint64_t now_ms_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 would turn into a huge number in the unsigned cast.
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

// Relaxed loads make each value whole but set no order between fields. Taking no lock keeps the
// record readable while the engine is stuck in a step.
Json step_context_json(const StepProgress& p) {
  return Json{{"blk", p.blk.load(std::memory_order_relaxed)},
              {"last_opcode", p.last_opcode.load(std::memory_order_relaxed)},
              {"offset", p.offset.load(std::memory_order_relaxed)},
              {"scn", p.scn.load(std::memory_order_relaxed)},
              {"step_counter", p.step_counter.load(std::memory_order_relaxed)}};
}

Json script_location_json(GameKind game, std::span<const RecentOp> ops) {
  Json out = Json::array();
  // The minimum keeps first() within the span, which it requires; a longer list loses the entries
  // after the 64th. "line" repeats the block number.
  for (const RecentOp& op : ops.first(std::min<std::size_t>(ops.size(), 64))) {
    out.push_back({{"blk", op.blk},
                   {"line", op.blk},
                   {"op", fmt::format("0x{:02x}", op.opcode)},
                   {"opcode", op.opcode},
                   {"pc", op.offset},
                   {"scn", op.scn},
                   {"script", scenario_name(game, op.scn)}});
  }
  return out;
}

Json build_state_document(EngineRuntime& rt, std::uint64_t frames_played) {
  // Runs before the rest because it may wait for the engine; the mailbox lock it takes is released
  // again by the time it returns.
  Capture cap = capture(rt);
  const std::optional<StateSnapshot>& snap = cap.snapshot;
  // The progress record is read once; its fields may come from two neighbouring steps.
  const Json progress = step_context_json(*rt.mailbox->step_context);
  // Taken from the JSON rather than loaded again, so the step count, and the program counter when
  // there is no snapshot, agree with "atomic_progress".
  const auto progress_offset = progress["offset"].get<std::uint32_t>();
  const auto step_count = progress["step_counter"].get<std::uint64_t>();
  // The mailbox can already hold an engine error that rt.error_text does not; the capture status
  // brings it in.
  const bool faulted = rt.error_text.has_value() || cap.status == "fault_cached";
  const std::string status = status_text(rt);
  const std::vector<std::string> log_lines = recent_log_lines(*rt.mailbox);
  const Json missing = missing_resources(snap, missing_keys_copy(*rt.mailbox));
  // This is the runtime's record, not part of the snapshot, so block and scenario may belong to a
  // slightly different moment than the snapshot's values.
  const WaitRecord& w = rt.wait_record;
  const auto k = static_cast<std::size_t>(rt.game_kind);
  const std::string_view variant = GAME_VARIANT_IDS.at(k);
  const std::string_view state_name = wait_kind_name(w.wait_kind);

  std::string script = snap && !snap->scenario_file.empty() ? snap->scenario_file : scenario_name(rt.game_kind, w.scn);
  const std::uint64_t program_counter = snap ? snap->script_position : progress_offset;
  const Json recent_ops = snap ? script_location_json(rt.game_kind, snap->recent_ops) : Json::array();
  auto [samples, extras] = samples_and_extras(snap);

  Json save_names = Json::array();
  for (const SaveFileEntry& e : rt.save_files) save_names.push_back(e.name);
  Json track_dirs = Json::array();
  const PathRoots roots = runtime_path_roots(rt);
  // The music directories, like data_dir below, pass through redact_path before they enter the
  // document.
  for (const auto& root : rt.music_roots) track_dirs.push_back(redact_path(roots, root));
  Json flags = Json::array();
  if (snap) {
    // All registers in order, zeros included, unlike the limited samples; the array is empty
    // without a snapshot.
    for (std::int32_t v : snap->digest.registers) flags.push_back(v);
  }

  Json doc = Json::object();
  doc["abiVersion"] = 1;
  doc["audio_frames"] = frames_played;
  doc["auto_mode"] = rt.auto_mode;
  doc["block"] = w.blk;
  // The timestamp is when the document is built, after any wait, so a cached snapshot can be much
  // older than it says.
  doc["capture"] = {{"safepoint", cap.safepoint},
                    {"status", cap.status},
                    {"timestampMs", now_ms_since_epoch()},
                    {"truncated", false}};
  doc["commands"] = command_list(rt);
  doc["data"] = data_section(rt, snap, samples);
  doc["ending_credits_count"] = w.ending_counter;
  doc["engine"] = ENGINE_ID;
  doc["engineId"] = ENGINE_ID;
  doc["engineSpecific"] = {
      {"asset_misses", missing},
      {"atomic_progress", progress},
      {"data_dir_relative", redact_path(roots, rt.data_dir)},
      {"extras", std::move(extras)},
      {"flags", std::move(flags)},
      {"recent_ops", recent_ops},
      {"savepoint", snap ? scene_point_json(snap->save_point) : Json(nullptr)},
      {"scn_cur", program_counter},
      {"scn_cur_head", snap ? snap->block_start : 0},
      {"seen_flag", {{"count", snap ? snap->digest.seen_count : 0},
                     {"digest", digest_text(snap ? snap->digest.seen_digest : 0)},
                     {"total", snap ? snap->digest.seen_total : 0}}},
      {"selectpoint", snap ? scene_point_json(snap->select_point) : Json(nullptr)},
      {"text_chars", w.non_empty_cells},
      {"track_dir_count", rt.music_roots.size()},
      {"track_dirs_relative", std::move(track_dirs)}};
  doc["engineVariant"] = variant;
  doc["engineVersion"] = "0.1.0";
  doc["error_count"] = rt.mailbox->log_ring.error_count.load();
  // Blocks stand in for labels and lines: block 12 gives "blk:12" and lineNumber 12.
  doc["execution"] = {{"activeLabel", fmt::format("blk:{}", w.blk)},
                      {"activeScript", script.empty() ? Json(nullptr) : Json(script)},
                      {"callStack", Json::array()},
                      {"frameCount", rt.engine_step},
                      {"lineNumber", w.blk},
                      {"phase", phase(rt, faulted)},
                      {"programCounter", program_counter},
                      {"recentOps", recent_ops},
                      {"stepCount", step_count},
                      {"waitState", state_name}};
  doc["exited"] = rt.exited;
  // The runtime's held flag, which makes run_tick grant 8 engine frames per step; "skip" below
  // comes from the engine's wait record, and the two can differ.
  doc["fast_forward"] = rt.skip_held;
  // The code depends on the fault and the message on the status text, so a message can appear
  // without a code.
  doc["faultContext"] = {{"lastErrorCode", faulted ? Json("engine_fault") : Json(nullptr)},
                         {"lastErrorMessage", status.empty() ? Json(nullptr) : Json(status)},
                         {"recentLogs", log_lines},
                         {"unimplementedOps", unimplemented_ops(snap)}};
  doc["fps_limit"] = rt.fps_limit;
  doc["frame_generation"] = rt.frame_generation;
  doc["frames"] = rt.engine_step;
  doc["game"] = variant;
  doc["has_music_tracks"] = rt.has_music;
  doc["height"] = rt.frame_height;
  doc["history"] = w.backlog_length;
  doc["image_mode"] = w.window_hidden != 0;
  doc["in_ending"] = w.in_ending != 0;
  doc["io"] = {{"compatibilityProfile", variant},
               {"encoding", "euc-jp"},
               {"missingResources", missing},
               {"mountedArchives", mounted_archives(rt.game_kind, snap)}};
  // The same text as lastErrorMessage, but left as "" where that one is null.
  doc["last_error"] = status;
  doc["line_serial"] = rt.text_serial;
  doc["main_completions"] = w.run_counter;
  doc["media"] = media_section(rt, snap);
  doc["music_track"] = static_cast<std::int32_t>(w.music_track);
  doc["muted"] = rt.muted;
  doc["paused"] = rt.paused;
  doc["recent_log"] = log_lines;
  doc["save_files"] = std::move(save_names);
  doc["save_generation"] = rt.save_generation;
  doc["scenario"] = w.scn;
  doc["schema"] = "pellisket.engine_state.v1";
  doc["select_num"] = w.choice_count;
  doc["skip"] = w.skip != 0;
  doc["state"] = state_name;
  doc["title"] = GAME_TITLES.at(k);
  // Read after the log lines were copied, so a warning logged in between can be counted here yet
  // absent from "recent_log".
  doc["warning_count"] = rt.mailbox->log_ring.warning_count.load();
  doc["width"] = rt.frame_width;
  return doc;
}

}  // namespace kovra
