/*
 * Checks the Dravoli variable array of 281 words and the operations that mark text as read,
 * address flags and copy flag blocks. Three blocks of 28 words matter most: live flags from 194,
 * save point flags from 222 and select point flags from 250. Runs start from the save point,
 * captures go from the live state to the select point, and a step back goes from the select point
 * to the save point, with a ScenePoint moving alongside the flags. The last test covers the effect
 * lists, which are built from cached pictures.
 */
#include "core/games/dravoli/dravoli_state.h"

#include <gtest/gtest.h>

#include "dravoli_fixture.h"

namespace kovra::test {
namespace {

class DravoliStateTest : public DravoliTest {};

TEST_F(DravoliStateTest, NewStateHoldsAnEmptyLayerAndZeroVariables) {
  const DravoliGameState g = dravoli_game_state_new();
  EXPECT_EQ(g.sprite_layer.width, 640);
  EXPECT_EQ(g.sprite_layer.height, 400);
  EXPECT_EQ(g.sprite_layer.transparent, -1);
  // A new layer holds index 0, not the empty index 15; dravoli_preload_effects fills it with 15,
  // as the last test shows.
  EXPECT_EQ(std::count(g.sprite_layer.pixels.begin(), g.sprite_layer.pixels.end(), 0), 640 * 400);
  EXPECT_EQ(std::count(g.vars.begin(), g.vars.end(), 0), 281);
  for (const auto& slot : g.opening_frames) EXPECT_FALSE(slot.has_value());
  EXPECT_EQ(g.siori_no, 0);
}

struct MarkCase {
  const char* name;
  std::int32_t scn;
  std::size_t word;  // the mark's word, or 281 for none
  std::int32_t mark_before;
  std::int32_t m;
  bool all_read;
  bool read;
  std::int32_t mark_after;
};

// A message counts as read when its number is below the mark; otherwise the mark moves to m + 1.
// With mark 4, message 3 is read and message 4 raises the mark to 5. The scenario number is the
// word index, so 250 lands in the select point flags, negative numbers use word 0, and 281 is past
// the end and stores nothing.
TEST_F(DravoliStateTest, ReadMarkingFollowsTheMarkWord) {
  const std::vector<MarkCase> cases = {
      {"below the mark", 5, 5, 4, 3, false, true, 4},
      {"equal to the mark", 5, 5, 4, 4, false, false, 5},
      {"above the mark", 5, 5, 0, 9, false, false, 10},
      {"all text counts as read", 5, 5, 0, 9, true, true, 0},
      {"scenario 250 marks a select-point flag", 250, 250, 0, 2, false, false, 3},
      {"scenario 280 marks the last word", 280, 280, 0, 0, false, false, 1},
      {"negative scenario uses word 0", -3, 0, 0, 1, false, false, 2},
      {"scenario 281 has no mark", 281, 281, 0, 0, false, false, 0},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineState& s = build({});
    s.scn = c.scn;
    s.all_text_read = c.all_read;
    s.skip = true;
    // With read_at_once on, no_char_delay depends on the read result alone, so unread text still
    // appears with its delay.
    s.read_at_once = true;
    if (c.word < 281) vars()[c.word] = c.mark_before;
    dravoli_mark_read(s, c.m);
    EXPECT_EQ(s.read_before, c.read);
    EXPECT_EQ(s.no_char_delay, c.read);
    EXPECT_EQ(s.skip, c.read);  // unread text ends skipping
    if (c.word < 281) {
      EXPECT_EQ(vars()[c.word], c.mark_after);
    }
    // Counts the words that are still zero. At most the mark itself may differ, which shows that
    // no neighbouring word was written.
    const std::int32_t others = static_cast<std::int32_t>(std::count(vars().begin(), vars().end(), 0));
    EXPECT_EQ(others, 281 - (c.word < 281 && c.mark_after != 0 ? 1 : 0));
  }
}

TEST_F(DravoliStateTest, MessageAtTheMarkIsReadTheSecondTime) {
  EngineState& s = build({});
  s.scn = 7;
  s.force_skip = true;
  s.skip = true;
  // The mark starts at 0 and 0 < 0 is false, so the first pass is unread and sets the mark to 1.
  // On the second pass 0 < 1 holds.
  dravoli_mark_read(s, 0);
  EXPECT_FALSE(s.read_before);
  EXPECT_TRUE(s.skip);  // force skip keeps skipping through unread text
  dravoli_mark_read(s, 0);
  EXPECT_TRUE(s.read_before);
  EXPECT_EQ(vars()[7], 1);
}

// Operands 0 to 86 map to word 194 + operand, reaching through all three flag blocks to the last
// word, 280. 's' is an alias for flag 27. For the other operands tested a write is dropped and a
// read gives 0.
TEST_F(DravoliStateTest, FlagOperandsAddressTheirWords) {
  const std::vector<std::pair<std::uint8_t, std::optional<std::size_t>>> cases = {
      {'s', 221}, {0, 194}, {27, 221}, {28, 222}, {56, 250}, {84, 278}, {86, 280},
      {87, std::nullopt}, {90, std::nullopt}, {0x72, std::nullopt}, {255, std::nullopt}};
  for (auto [operand, word] : cases) {
    SCOPED_TRACE(int{operand});
    EXPECT_EQ(dravoli_flag_word(operand), word);
    // A new array for each operand lets the count below prove that exactly one word was written,
    // or none.
    DravoliVars v{};
    dravoli_write_flag(v, operand, 7);
    EXPECT_EQ(std::count(v.begin(), v.end(), 7), word ? 1 : 0);
    if (word) {
      EXPECT_EQ(v[*word], 7);
    }
    EXPECT_EQ(dravoli_read_flag(v, operand), word ? 7 : 0);
  }
}

// Consecutive values make a copy that is shifted by even one word visible.
void fill_words(DravoliVars& v, std::size_t first, std::size_t count, std::int32_t base) {
  for (std::size_t i = 0; i < count; ++i) v[first + i] = base + static_cast<std::int32_t>(i);
}

TEST_F(DravoliStateTest, EndingKeepsFlagsTenToTwentySevenInTheSavePointCopy) {
  EngineState& s = build({});
  fill_words(vars(), 194, 28, 100);  // live flags 100..127
  // Old save point flags start at 500 so that leftovers stand out: word 232 must end as live flag
  // 10, which is 110, and not 510.
  fill_words(vars(), 222, 28, 500);
  s.save_point.scn = 9;
  dravoli_ending_save_point(s);
  for (std::size_t f = 0; f < 28; ++f) {
    EXPECT_EQ(vars()[222 + f], f < 10 ? 0 : 100 + static_cast<std::int32_t>(f)) << f;
  }
  EXPECT_EQ(s.save_point, dravoli_fresh_save_point());
}

TEST_F(DravoliStateTest, BookmarkClearLeavesTheSelectPointFlags) {
  EngineState& s = build({});
  for (auto& w : vars()) w = 3;
  dravoli_clear_bookmark_state(s);
  for (std::size_t i = 0; i < 281; ++i) {
    // Only words 250..277 survive. Read marks, live flags, save point flags and the three words
    // after the select point block all go to 0.
    const bool kept = i >= 250 && i <= 277;
    EXPECT_EQ(vars()[i], kept ? 3 : 0) << i;
  }
  EXPECT_EQ(s.save_point.blk, 1);
  EXPECT_EQ(s.save_point.character_no, (std::array<std::int32_t, 3>{255, 255, 255}));
}

TEST_F(DravoliStateTest, RunStartAndSelectPointCopies) {
  EngineState& s = build({});
  fill_words(vars(), 222, 28, 40);
  s.save_point.scn = 4;
  // Copies the save point flags into both the live and the select point blocks, and the save point
  // itself into the select point.
  dravoli_start_run_flags(s);
  for (std::size_t f = 0; f < 28; ++f) {
    EXPECT_EQ(vars()[194 + f], 40 + static_cast<std::int32_t>(f));
    EXPECT_EQ(vars()[250 + f], 40 + static_cast<std::int32_t>(f));
  }
  EXPECT_EQ(s.select_point.scn, 4);

  // A later capture and a step back: the save point and its flags come from the select point,
  // the live flags stay.
  vars()[194] = 77;
  s.scn = 6;
  s.blk = 2;
  // The captured offset is relative to the block: 130 - 100 = 30.
  s.block_start = 100;
  s.script_position = 130;
  dravoli_capture_select_point(s);
  // Changing the live flag after the capture separates the two sources: the save point must get
  // the captured 77, while the live word stays 88.
  vars()[194] = 88;
  dravoli_back_to_select_point(s);
  EXPECT_EQ(vars()[222], 77);
  EXPECT_EQ(vars()[194], 88);
  EXPECT_EQ(s.save_point.scn, 6);
  EXPECT_EQ(s.save_point.blk, 2);
  EXPECT_EQ(s.save_point.scn_offset, 30);
}

TEST_F(DravoliStateTest, PreloadBuildsTheThreeEffectListsFromTheCache) {
  EngineState& s = build({qkg_file("CLAW01W.QKG", 8, 1, 3), qkg_file("BLDW2.QKG", 8, 1, 3)});
  // Preloading goes on even though only two of the fifteen pictures exist.
  EXPECT_EQ(dravoli_preload_effects(s), FLOW_GO_ON);
  EXPECT_EQ(s.display.palette[16], 0xFFFFFFu);
  EXPECT_EQ(s.display.palette[17], 0x7F7F7Fu);
  EXPECT_EQ(s.canvas.fill, 0);
  EXPECT_EQ(s.background.fill, 0);
  const auto& layer = game().sprite_layer.pixels;
  EXPECT_EQ(std::count(layer.begin(), layer.end(), 15), 640 * 400);
  const std::vector<std::pair<const ImageStepList*, std::vector<std::string>>> lists = {
      {game().blood_steps.get(), {"BLDW0.QKG", "BLDW1.QKG", "BLDW2.QKG", "BLDW3.QKG"}},
      {game().claw_steps_a.get(), {"CLAW01W.QKG", "CLAW02W.QKG", "CLAW03W.QKG", "CLAW04W.QKG"}},
      {game().claw_steps_b.get(),
       {"CLAW05W.QKG", "CLAW06W.QKG", "CLAW07W.QKG", "CLAW08W.QKG", "CLAW09W.QKG", "CLAW10W.QKG", "CLAW11W.QKG"}},
  };
  for (const auto& [list, names] : lists) {
    // ASSERT stops the test here if the list is short, because the indexing below would run past
    // its end. After the picture steps come one step of kind 7 and a last one of kind 0.
    ASSERT_EQ(list->size(), names.size() + 2);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ((*list)[i].name, names[i]);
      EXPECT_EQ((*list)[i].kind, 1);
      EXPECT_EQ((*list)[i].ms, 100u);
      EXPECT_EQ((*list)[i].x, 0);
      EXPECT_EQ((*list)[i].y, 0);
      const bool present = names[i] == "CLAW01W.QKG" || names[i] == "BLDW2.QKG";
      // A missing picture keeps its step, with its name and 100 ms but a null image, so the length
      // and timing of a list do not depend on which files are present.
      EXPECT_EQ((*list)[i].image != nullptr, present) << names[i];
    }
    EXPECT_EQ((*list)[names.size()].kind, 7);
    EXPECT_EQ((*list)[names.size()].ms, 100u);
    EXPECT_FALSE((*list)[names.size()].name.has_value());
    EXPECT_EQ((*list)[names.size() + 1].kind, 0);
    EXPECT_EQ((*list)[names.size() + 1].ms, 0u);
  }
  EXPECT_TRUE(logs.contains("can't find image:CLAW02W.QKG"));
}

}  // namespace
}  // namespace kovra::test
