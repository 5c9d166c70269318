#include "core/games/mirelo/mirelo_text.h"

#include <gtest/gtest.h>

#include "core/engine/resources.h"
#include "mirelo_fixture.h"

namespace kovra::test {
namespace {

using Kind = EngineInput::Kind;

// Message 0 of scenario 3 is the text under test; the rest of the archive is `extra`.
class TextTest : public MireloTest {
 protected:
  EngineState& with_message(const Bytes8& text, EngineStartup startup = quick_startup(),
                            std::vector<PackFile> extra = {}) {
    extra.push_back(scenario_file(3, {{0x00}, {0xFF}}, {text}));
    EngineState& s = build(extra, std::move(startup));
    load_scenario_block(s, 3, 1);
    return s;
  }
  FlowCode run(bool replay = false) {
    return mirelo_run_text(*state_, mirelo_message_offset(*state_, 0), replay);
  }
  const TextCell& cell(int row, int col) { return state_->page().rows[row].cells[col]; }
};

TEST_F(TextTest, ThirtyGlyphsWrapAfterColumnTwentyFour) {
  with_message(cat({glyphs(1, 30), ascii("$")}));
  state_->frames_per_char = 2;
  EXPECT_EQ(run(), FLOW_GO_ON);
  for (int c = 0; c < 25; ++c) EXPECT_EQ(cell(0, c).glyph, 1u + c);
  EXPECT_EQ(cell(0, 25).glyph, 0u);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(cell(1, c).glyph, 26u + c);
  // 25 glyphs at 2 frames, then 1 frame each after the wrap, plus the dimming frame.
  EXPECT_EQ(host.presents(), 1u + 50u + 5u);
}

TEST_F(TextTest, CharacterSpeedHoldsUntilTheNextLine) {
  with_message(cat({ascii("s\x03"), glyphs(1, 6), ascii("r"), glyphs(7, 2), ascii("$")}));
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 1u + 18u + 2u);
  EXPECT_EQ(state_->frames_per_char, 1);
  EXPECT_EQ(cell(1, 1).glyph, 8u);
}

TEST_F(TextTest, SkipWritesWithoutWaitsAndALineWaitReturnsAtOnce) {
  with_message(cat({glyphs(1, 4), ascii("K"), glyphs(5, 4), ascii("$")}));
  state_->skip = true;
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 1u);  // only the frame that shows the text window
  EXPECT_EQ(cell(0, 7).glyph, 8u);
}

TEST_F(TextTest, ALineWaitWaitsForAClickUnlessTheMessageIsWrittenAtOnce) {
  with_message(cat({glyph(1), ascii("K$")}));
  host.queue_batch(3, {press(Kind::CLICK)});
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_EQ(host.frames().back().wait.wait_kind, WaitKind::LINE_END);
  EXPECT_EQ(host.presents(), 3u);  // dimming, the glyph, and the wait's frame that takes the click
  EXPECT_EQ(host.frames().back().wait.in_click_wait, 1);
  host = FakeHost{};
  with_message(cat({glyph(1), ascii("K$")}));
  state_->no_char_delay = true;
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 1u);
}

// Each command followed by one glyph: the glyph lands on the page only when the command took exactly
// its own bytes (one byte more eats the glyph's lead byte; one byte less leaves an operand byte, none of
// them a command, to end the message). Waits are clicked through.
TEST_F(TextTest, EveryCommandTakesItsOwnBytesInBothModes) {
  const std::vector<std::string> commands = {
      "0",          "Al21r22c23", "al21r22c23", "B070102",    "E070102", "Cr22",  "Dr22",  "F",    "H070102",
      "K",          "k",          "Mw",         "Mn15",       "Mf",      "M15",   "Ms",    "Mz",   "Pl07",
      "P1abc",      "Pw",         "Ps",         "Pf",         "Pz",      "Q",     "Sr2a070102",    "V070102",
      "X\x28",      "p",          "r",          "s\x02"};
  for (const bool replay : {false, true}) {
    for (const std::string& command : commands) {
      SCOPED_TRACE(command + (replay ? " in replay" : ""));
      host = FakeHost{};
      logs.clear();
      with_message(cat({ascii(command), glyph(9), ascii("$")}));
      state_->no_char_delay = replay;
      host.on_frame = [](const FrameRecord& f) -> std::optional<std::vector<EngineInput>> {
        if (f.wait.in_click_wait != 0) return std::vector<EngineInput>{press(Kind::CLICK)};
        return std::nullopt;
      };
      EXPECT_EQ(run(replay), FLOW_GO_ON);
      int found = 0;
      for (const TextRow& row : state_->page().rows) {
        for (const TextCell& c : row.cells) found += c.glyph == 9u ? 1 : 0;
      }
      EXPECT_EQ(found, 1);
      for (const std::string& line : logs.texts()) EXPECT_EQ(line.find("unknown text opcode"), std::string::npos);
    }
  }
}

// Scene commands on a stage with characters 1, 2, 3 and a sprite layer of index 5 everywhere.
TEST_F(TextTest, SceneCommandsSetTheStageInTheirOrder) {
  struct Case {
    const char* text;
    std::vector<std::string> missing;  // in load order
    std::int32_t bg_no;
    std::array<std::int32_t, 3> characters;
    std::uint8_t layer_left;   // layer pixel at x 0
    std::uint8_t layer_right;  // and at x 639
  };
  const std::vector<Case> cases = {
      // The background (which empties the layer) before the sprite, so the sprite stays.
      {"Sr2a070102$", {"pak:KEB_S07.QKG", "pak:KEB_C2a.QKG"}, 7, {255, 0x2A, 255}, 15, 15},
      // The whole layer emptied, then three sprites in order.
      {"Al21r22c23$", {"pak:KEB_C21.QKG", "pak:KEB_C22.QKG", "pak:KEB_C23.QKG"}, 40, {0x21, 0x22, 0x23}, 15, 15},
      // Only the right band emptied; the other characters stay.
      {"Cr22$", {"pak:KEB_C22.QKG"}, 40, {1, 0x22, 3}, 5, 15},
      {"E070102$", {"pak:KEB_S07.QKG"}, 7, {255, 255, 255}, 15, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host = FakeHost{};
    with_message(ascii(c.text));
    state_->bg_no = 40;
    state_->character_no = {1, 2, 3};
    IndexedImage& layer = game().sprite_layer;
    layer.transparent = 15;
    std::fill(layer.pixels.begin(), layer.pixels.end(), 5);
    EXPECT_EQ(run(), FLOW_GO_ON);
    const auto& keys = state_->missing.keys();
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()), c.missing);
    EXPECT_EQ(state_->bg_no, c.bg_no);
    EXPECT_EQ(state_->character_no, c.characters);
    EXPECT_EQ(layer.pixels[0], c.layer_left);
    EXPECT_EQ(layer.pixels[639], c.layer_right);
    EXPECT_GT(host.presents(), 0u);  // every one of them shows the scene
  }
}

TEST_F(TextTest, AMarginCommandMovesTheCursorRowAndTheRowsBelow) {
  with_message(cat({glyph(1), ascii("r"), ascii("X\x28"), glyph(2), ascii("$")}));
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_EQ(state_->page().rows[0].x_origin, 16);
  for (int r = 1; r < 16; ++r) EXPECT_EQ(state_->page().rows[r].x_origin, 40) << r;
  EXPECT_EQ(cell(1, 0).glyph, 2u);
}

// The canvas shows colour (10, 20, 30) everywhere: a flash turns it white, then back.
TEST_F(TextTest, AWhiteFlashGoesToWhiteAndBack) {
  for (const bool transitions : {false, true}) {
    SCOPED_TRACE(transitions);
    host = FakeHost{};
    EngineStartup startup = quick_startup();
    startup.transitions = transitions;
    with_message(ascii("F$"), startup);
    std::fill(state_->canvas.pixels.begin(), state_->canvas.pixels.end(), 1);
    state_->canvas.palette[1] = {10, 20, 30};
    state_->canvas.palette_count = 16;
    std::vector<std::uint32_t> shown;
    host.on_frame = [&](const FrameRecord&) -> std::optional<std::vector<EngineInput>> {
      shown.push_back(state_->display.shown[0]);
      return std::nullopt;
    };
    EXPECT_EQ(run(), FLOW_GO_ON);
    // Seventeen steps each way with transitions, one each way without.
    const std::size_t half = transitions ? 17 : 1;
    ASSERT_EQ(shown.size(), 2 * half);
    EXPECT_EQ(shown[half - 1], 0xFFFFFFu);
    EXPECT_EQ(shown.back(), 0x0A141Eu);
  }
}

TEST_F(TextTest, ASoundWaitLastsWhileTheSoundPlaysUntilAClick) {
  with_message(ascii("Pw$"));
  host.pcm_playing_result = true;
  state_->click = true;  // a click from before the wait does not end it
  state_->sound_repeat_forever = true;
  state_->sound_repeat_count = 4;
  host.queue_batch(3, {press(Kind::CLICK)});
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 3u);
  EXPECT_FALSE(state_->sound_repeat_forever);
  EXPECT_EQ(state_->sound_repeat_count, 0);

  host = FakeHost{};
  with_message(ascii("Pw$"));
  EXPECT_EQ(run(), FLOW_GO_ON);  // nothing playing: no frame
  EXPECT_EQ(host.presents(), 0u);
}

TEST_F(TextTest, ReplayDrawsOnlyTheText) {
  with_message(cat({glyph(1), ascii("B010203"), glyph(2), ascii("K"), ascii("Mw"), ascii("Pl07"),
                    ascii("Q"), ascii("p"), ascii("s\x09"), glyph(3), ascii("$")}));
  state_->no_char_delay = true;
  EXPECT_EQ(run(true), FLOW_GO_ON);
  EXPECT_EQ(cell(0, 0).glyph, 1u);
  EXPECT_EQ(cell(0, 1).glyph, 2u);
  EXPECT_EQ(cell(0, 2).glyph, 3u);
  EXPECT_EQ(state_->frames_per_char, 1);
  EXPECT_EQ(state_->bg_no, 0);
  EXPECT_TRUE(state_->missing.keys().empty());
  EXPECT_TRUE(host.audio_log().empty());
  EXPECT_EQ(host.presents(), 1u);  // only the dimming frame of the first glyph
}

TEST_F(TextTest, MusicCommands) {
  struct Case {
    const char* text;
    std::vector<std::string> audio;
    std::uint32_t music_track;
    std::uint32_t queued;
  };
  const std::vector<Case> cases = {
      {"M15$", {"set_track_volume 255", "play_track 17"}, 17, 0},
      {"Mn15$", {}, 0, 17},
      {"M3x$", {}, 0, 0},
      {"Ms$", {"halt_track"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host = FakeHost{};
    logs.clear();
    with_message(ascii(c.text));
    EXPECT_EQ(run(), FLOW_GO_ON);
    EXPECT_EQ(host.audio_log(), c.audio);
    EXPECT_EQ(state_->music_track, c.music_track);
    EXPECT_EQ(state_->queued_track, c.queued);
  }
  // A fade started by "Mf" (85 a frame, the track halted in the third frame) ends before "Mw" lets
  // the text go on; "Mw" also stops the track from looping.
  host = FakeHost{};
  with_message(ascii("M05MfMw$"));
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_EQ(host.presents(), 3u);
  EXPECT_EQ(state_->music_track, 0u);
  EXPECT_FALSE(state_->music_loop);
  EXPECT_FALSE(state_->music_fade_running);
  // "M3" is two bytes, so 'x' is read as the next command.
  EXPECT_FALSE(logs.contains("mirelo: unknown text opcode 0x78 at scn=3 blk=1"));
  host = FakeHost{};
  with_message(ascii("M3x$"));
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_TRUE(logs.contains("mirelo: unknown text opcode 0x78 at scn=3 blk=1"));
  EXPECT_EQ(state_->unhandled_opcodes.count(0x78), 1u);
}

TEST_F(TextTest, SoundCommands) {
  with_message(ascii("Pl07$"));
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_EQ(state_->missing.keys().back(), "pak:MR_VD07.P16");
  EXPECT_TRUE(logs.contains("can't find data:MR_VD07.P16"));
  EXPECT_EQ(host.audio_log(), (std::vector<std::string>{"stop_pcm"}));

  host = FakeHost{};
  with_message(ascii("Pl07P1abcPs$"), quick_startup(), {{"MR_VD07.P16", Bytes8(8, 1)}});
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_EQ(host.audio_log(), (std::vector<std::string>{"stop_pcm", "load_pcm 8", "play_pcm", "stop_pcm"}));
  EXPECT_EQ(state_->sound_repeat_count, 0);
}

TEST_F(TextTest, OperandDigitsTakeAnyByte) {
  // Sprite numbers are two hexadecimal digits of either case; decimal digits are taken unchecked.
  struct Case {
    const char* text;
    const char* missing;
  };
  const std::vector<Case> cases = {
      {"Dl0a$", "pak:KEB_C0a.QKG"},
      {"Dl0A$", "pak:KEB_C0a.QKG"},
      {"Dl0Z$", "pak:KEB_C23.QKG"},
      {"B:00000$", "pak:KEB_S100.QKG"},
      {"V210000$", "pak:VIS02.QKG"},
      {"H070000$", "pak:HVS07.QKG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host = FakeHost{};
    with_message(ascii(c.text));
    EXPECT_EQ(run(), FLOW_GO_ON);
    ASSERT_FALSE(state_->missing.keys().empty());
    EXPECT_EQ(state_->missing.keys().back(), c.missing);
  }
}

TEST_F(TextTest, AByteThatIsNoCommandEndsTheMessage) {
  with_message(cat({glyph(1), ascii("z"), glyph(2), ascii("$")}));
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_TRUE(logs.contains("mirelo: unknown text opcode 0x7a at scn=3 blk=1"));
  EXPECT_EQ(cell(0, 1).glyph, 0u);
  // In replay the same byte ends the message silently.
  logs.clear();
  host = FakeHost{};
  with_message(cat({glyph(1), ascii("z")}));
  EXPECT_EQ(run(true), FLOW_GO_ON);
  EXPECT_TRUE(logs.lines().empty());
  // The section's end without '$' counts as the byte 0.
  host = FakeHost{};
  with_message(glyph(1));
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_TRUE(logs.contains("mirelo: unknown text opcode 0x00 at scn=3 blk=1"));
}

TEST_F(TextTest, APageBreakWaitsClearsThePageAndMarksTheSavePoint) {
  with_message(cat({glyph(1), ascii("p"), glyph(2), ascii("$")}));
  host.queue_batch(4, {press(Kind::CLICK)});
  EXPECT_EQ(run(), FLOW_GO_ON);
  EXPECT_TRUE(state_->save_point_pending);
  EXPECT_EQ(cell(0, 0).glyph, 2u);
  EXPECT_EQ(host.frames()[2].wait.wait_kind, WaitKind::PAGE_END);
}

// A quake shows one displacement a frame; the last one is put back before its frame is shown, so
// with transitions off the single shake is undone within its one frame.
TEST_F(TextTest, AQuakeRunsOneFramePerShakeAndEndsInPlace) {
  struct Case {
    bool transitions;
    std::size_t frames;
  };
  for (const Case c : {Case{false, 1}, Case{true, 16}}) {
    SCOPED_TRACE(c.transitions);
    EngineStartup startup = quick_startup();
    startup.transitions = c.transitions;
    with_message(ascii("Q$"), startup);
    const std::size_t before = host.presents();
    host.set_keep_pixels(true);
    std::vector<std::uint32_t> picture(state_->display.shown.size(), 0x123456u);
    for (int y = 0; y < 400; ++y) picture[static_cast<std::size_t>(y) * 640] = 0xABCDEFu;
    state_->display.shown = picture;
    EXPECT_EQ(run(), FLOW_GO_ON);
    ASSERT_EQ(host.presents() - before, c.frames);
    for (std::size_t f = 0; f + 1 < c.frames; ++f) {
      EXPECT_NE(host.frames()[before + f].shown, picture);
    }
    EXPECT_EQ(host.frames().back().shown, picture);
    EXPECT_EQ(display_committed(state_->display), picture);
  }
}

TEST_F(TextTest, TheBacklogPageReplaysAnEntryAndAlwaysShowsTheMarkers) {
  with_message(cat({glyphs(1, 2), ascii("B010203K$")}));
  EngineState& s = *state_;
  s.current_page = 1;
  s.backlog = {{3, 1, 0}};
  s.backlog_position = 1;
  s.no_char_delay = true;
  EXPECT_EQ(mirelo_show_backlog_page(s, 0), FLOW_GO_ON);
  EXPECT_EQ(cell(0, 0).glyph, 1u);
  EXPECT_EQ(cell(0, 1).glyph, 2u);
  EXPECT_EQ(cell(0, 25).glyph, 3u);  // "↑"
  EXPECT_EQ(cell(0, 25).attr, 1u);
  EXPECT_EQ(cell(11, 25).glyph, 4u);  // "↓"
  EXPECT_EQ(cell(11, 25).attr, 2u);
  EXPECT_EQ(s.bg_no, 0);

  EXPECT_EQ(mirelo_show_backlog_page(s, 1), FLOW_GO_ON);  // the position: markers only
  EXPECT_EQ(cell(0, 0).glyph, 0u);
  EXPECT_EQ(cell(0, 25).glyph, 3u);
  EXPECT_EQ(cell(11, 25).glyph, 4u);
}

}  // namespace
}  // namespace kovra::test
