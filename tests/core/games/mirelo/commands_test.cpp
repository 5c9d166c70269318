/*
 * Checks the words the host can send to the game (select, save, load, before, image) and the
 * digest made from its state. The tests build a state through the fixture, call
 * mirelo_host_command or mirelo_state_digest directly, and look for the result in the state, the
 * save directory or the recorded frames. Building again replaces the state, so a test that needs a
 * second one resets the host first.
 */
#include "core/games/mirelo/mirelo_commands.h"

#include <gtest/gtest.h>

#include "core/engine/snapshot.h"
#include "mirelo_fixture.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// FNV-1a 64 over plain bytes, written out here as the reference.
std::uint64_t fnv(const Bytes8& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // The xor comes before the multiplication, as FNV-1a requires; the product wraps modulo 2^64.
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

class CommandsTest : public MireloTest {};

TEST_F(CommandsTest, SelectSkipsOnlyReadText) {
  EngineState& s = build({});
  s.read_before = false;
  EXPECT_EQ(mirelo_host_command(s, "select"), FLOW_GO_ON);
  EXPECT_FALSE(s.skip);
  s.read_before = true;
  EXPECT_EQ(mirelo_host_command(s, "select"), FLOW_GO_ON);
  EXPECT_TRUE(s.skip);
}

TEST_F(CommandsTest, OnlyExactCommandStringsDoAnything) {
  TempGameDir dir;
  EngineStartup startup = quick_startup();
  startup.save_root = dir.path().string();
  EngineState& s = build({}, startup);
  // Set so that a wrong match would show: before would move save_point.scn to 9, and select would
  // turn skip on.
  s.select_point.scn = 9;
  s.read_before = true;
  for (const char* text : {"imag", "saves", "title", "", "Save", "befor"}) {
    EXPECT_EQ(mirelo_host_command(s, text), FLOW_GO_ON) << text;
  }
  EXPECT_FALSE(s.skip);
  EXPECT_EQ(s.save_point.scn, 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(host.presents(), 0u);

  EXPECT_EQ(mirelo_host_command(s, "save"), FLOW_GO_ON);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "mirelo0.dat"));
  // Changed after the save, so the file still holds 0; the load below must bring that 0 back
  // although before has set the slot to 4.
  game().savepoint_flags[3] = 1;
  game().selectpoint_flags[3] = 4;
  EXPECT_EQ(mirelo_host_command(s, "before"), FLOW_GO_ON);
  EXPECT_EQ(s.save_point.scn, 9);
  EXPECT_EQ(game().savepoint_flags[3], 4);
  EXPECT_EQ(mirelo_host_command(s, "load"), FLOW_GO_ON);
  EXPECT_EQ(s.save_point.scn, 0);
  EXPECT_EQ(game().savepoint_flags[3], 0);
}

TEST_F(CommandsTest, ImageHidesTheTextUntilTheNextClick) {
  EngineState& s = build({});
  s.text_shown = true;
  host.queue_batch(3, {press(Kind::CLICK)});
  EXPECT_EQ(mirelo_host_command(s, "image"), FLOW_GO_ON);
  EXPECT_EQ(host.frames()[0].wait.window_hidden, 1);
  EXPECT_EQ(host.frames()[0].wait.text_shown, 0);
  EXPECT_FALSE(s.window_hidden);
  // The click that brought the text back is used up and does not stay pending.
  EXPECT_FALSE(s.click);
  EXPECT_TRUE(s.text_shown);
  // A stop while the picture shows comes back as code 2.
  host = FakeHost{};
  EngineState& t = build({});
  host.stop_at_present(2);
  EXPECT_EQ(mirelo_host_command(t, "image"), FLOW_STOP);
}

TEST_F(CommandsTest, TheDigestSummarisesFlagsSlotAndReadMarks) {
  EngineState& s = build({});
  StateDigest d = mirelo_state_digest(s);
  EXPECT_EQ(d.registers, std::vector<std::int32_t>(14, 0));
  ASSERT_EQ(d.named_values.size(), 1u);
  EXPECT_EQ(d.named_values[0].first, "siori_no");
  EXPECT_EQ(d.seen_total, 205u);
  EXPECT_EQ(d.seen_count, 0u);
  // The 205 marks are hashed as four bytes each, 820 in all, and the 14 flags likewise as 56.
  EXPECT_EQ(d.seen_digest, fnv(Bytes8(820, 0)));
  EXPECT_EQ(d.registers_digest, fnv(Bytes8(56, 0)));

  game().seen_flag[3] = 5;
  game().flags[1] = -2;
  game().siori_no = 2;
  d = mirelo_state_digest(s);
  EXPECT_EQ(d.seen_count, 1u);
  Bytes8 seen(820, 0);
  // Mark 3 starts at byte 3 * 4 = 12, low byte first; flag 1 starts at byte 4, where -2 is FE FF
  // FF FF.
  seen[12] = 5;
  EXPECT_EQ(d.seen_digest, fnv(seen));
  Bytes8 regs(56, 0);
  regs[4] = 0xFE;
  regs[5] = regs[6] = regs[7] = 0xFF;
  EXPECT_EQ(d.registers_digest, fnv(regs));
  EXPECT_EQ(d.registers[1], -2);
  EXPECT_EQ(d.named_values[0].second, 2);
  EXPECT_EQ(build_state_snapshot(s).digest.seen_digest, fnv(seen));
}

}  // namespace
}  // namespace kovra::test
