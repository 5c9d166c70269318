/*
 * Connects a constant table of plain functions to the test's object through one file-wide pointer,
 * which the constructor sets and the destructor clears. Most hooks log their call first and then
 * run the test's replacement or a default. Those hooks need a living FakeGame, so the object must
 * exist before the engine runs and last until it ends.
 */
#include "support/fake_game.h"

#include <gtest/gtest.h>

namespace kovra::test {
namespace {

FakeGame* live = nullptr;

FakeGame& game() {
  // A logged hook called outside a FakeGame's lifetime ends in an EngineFault instead of a null
  // dereference.
  if (live == nullptr) throw EngineFault("no FakeGame is alive");
  return *live;
}

FlowCode run_hook(const char* name, const std::function<FlowCode(EngineState&)>& fn, EngineState& state) {
  game().log_call(name);
  // The log entry comes first, so hooks called from within fn appear after this one. An unset fn
  // ends the sequence.
  return fn ? fn(state) : FLOW_STOP;
}

GamePart new_part() { return GamePart::make(FakeGamePart{}); }
FlowCode prepare(EngineState& s) {
  game().log_call("prepare");
  return game().prepare ? game().prepare(s) : FLOW_GO_ON;
}
FlowCode logo(EngineState& s) { return run_hook("logo", game().logo, s); }
FlowCode opening(EngineState& s) { return run_hook("opening_and_title", game().opening_and_title, s); }
FlowCode title(EngineState& s) { return run_hook("title", game().title, s); }
FlowCode run_block(EngineState& s) { return run_hook("run_block", game().run_block, s); }
void load_background(EngineState&, std::int32_t bg_no) {
  game().log_call("load_background:" + std::to_string(bg_no));
}
void redraw_layers(EngineState& s) {
  game().log_call("redraw_layers");
  // The count is raised before the replacement runs, so the replacement sees the current redraw
  // included; a state with another game part is left uncounted.
  if (s.game.holds<FakeGamePart>()) ++s.game.get<FakeGamePart>().redraws;
  if (game().redraw_layers) game().redraw_layers(s);
}
FlowCode host_command(EngineState& s, std::string_view text) {
  game().log_call("host_command:" + std::string(text));
  return game().host_command ? game().host_command(s, text) : FLOW_GO_ON;
}
std::shared_ptr<Menu> ingame_menu() {
  game().log_call("ingame_menu");
  return std::make_shared<Menu>();
}
FlowCode backlog_page(EngineState&, std::int32_t entry) {
  game().log_call("show_backlog_page:" + std::to_string(entry));
  return FLOW_GO_ON;
}
StateDigest state_digest(const EngineState& s) {
  game().log_call("state_digest");
  StateDigest digest;
  if (s.game.holds<FakeGamePart>()) digest.registers = s.game.get<FakeGamePart>().registers;
  digest.registers_digest = fnv1a64_words(digest.registers.data(), digest.registers.size());
  // The digest of zero words, hence the same for every state.
  digest.seen_digest = fnv1a64_words(nullptr, 0);
  return digest;
}
void decode_bookmark(std::span<const std::uint8_t> bytes, ScenePoint& point, GamePart&) {
  // Reads live directly instead of through game(): with no FakeGame or no replacement the point
  // stays as it came, and nothing is logged.
  if (live != nullptr && live->decode_bookmark) live->decode_bookmark(bytes, point);
}

constexpr GameHooks FAKE_HOOKS{
    .new_game_part = new_part,
    .prepare = prepare,
    .logo = logo,
    .opening_and_title = opening,
    .title = title,
    .run_block = run_block,
    .load_background = load_background,
    .redraw_layers = redraw_layers,
    .host_command = host_command,
    .ingame_menu = ingame_menu,
    .show_backlog_page = backlog_page,
    .state_digest = state_digest,
    .decode_bookmark = decode_bookmark,
};

}  // namespace

FakeGame::FakeGame() {
  // The failure does not stop construction, so the newer object takes over the hooks.
  if (live != nullptr) ADD_FAILURE() << "two FakeGames alive at once";
  live = this;
}

FakeGame::~FakeGame() {
  // An older object destroyed after a newer one took over must not disconnect the newer one.
  if (live == this) live = nullptr;
}

const GameHooks& FakeGame::hooks() { return FAKE_HOOKS; }

}  // namespace kovra::test
