// A whole palvane session through the plugin's C slots: the logo and opening, the title, a new
// game, text with line and page waits, a choice entered and left through the right-click menu
// (hide, the backlog, a save in its picker) with its lit line checked against what the keys take,
// force skip over 3,000 messages of 100 characters, a loop of a million counts between two frames,
// the ending and its staff roll with the closing logo timed frame by frame, back to the title, the
// bookmark loaded and skip to choice over the text read before. Then the staff roll over the
// weather left running before it, with the background effects on, and a staff roll started from
// message text, after which the story goes on.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "session_checks.h"
#include "support/executable_writer.h"
#include "support/picture_writer.h"
#include "support/scenario_writer.h"
#include "support/temp_game_dir.h"

namespace kovra::test {
namespace {

// Two bytes a glyph, the first below 0x20; the script's own opcodes do the rest.
MessageCodes palvane_text(const SessionFont& font) { return {glyph_text(font, 0x00), {0xB2}, {0xB3}, {0x20}, {0xB0}}; }

ScriptCodes palvane_script() {
  const auto block = [](std::uint8_t b) { return Bytes8{0x28, 0, 0, b}; };
  return {[](std::uint8_t m) {
            return Bytes8{0x6A, m};
          },
          block,
          0x24,
          {0x20},
          {0x3C, 17, 0x45, 0},
          // The ending sequence, the staff roll (which ends the run).
          {0x21, 3, 0x95, 0},
          // Variables 100..102: add 0x34, skip while below 0x59, set 0x61.
          [block](std::uint8_t self, std::uint8_t next) {
            return nested_counter_loop(0x34, 0x59, 0x61, {100, 101, 102}, block(self), block(next));
          }};
}

std::vector<std::uint8_t> palvane_qk2(int w, int h, int x0, int y0, std::uint8_t index, RgbBytes colour) {
  Qk2Picture p;
  p.x0 = static_cast<std::uint16_t>(x0);
  p.y0 = static_cast<std::uint16_t>(y0);
  p.width = static_cast<std::uint16_t>(w);
  p.height = static_cast<std::uint16_t>(h);
  p.transparent = 0;
  p.palette.assign(16, RgbBytes{0, 0, 0});
  p.palette[index] = colour;
  p.pixels.assign(static_cast<std::size_t>(w * h), index);
  return write_qk2(p);
}

std::vector<PackFile> palvane_data(const SessionFont& font) {
  std::vector<PackFile> files = {{"KNJ_ALL.KNJ", font.glyph_set()},
                                 {"CHR_PAL.DAT", Bytes8(768, 0x40)},
                                 {"S17D.QK2", palvane_qk2(640, 480, 0, 0, 1, {0, 0, 0x40})},
                                 {"VUSK.QK2", palvane_qk2(128, 32, 256, 224, 1, PALVANE_LOGO_COLOUR)}};
  // The calendar's board and pieces, which the game keeps ready from its start.
  files.push_back({"CBAK.QK2", palvane_qk2(560, 360, 40, 60, 2, {0x30, 0x30, 0x30})});
  for (int k = 0; k < 6; ++k)
    files.push_back({"CBAK_0" + std::to_string(k) + ".QK2", palvane_qk2(96, 64, 0, 0, 3, {0x50, 0x50, 0x50})});
  return files;
}

std::vector<std::uint8_t> palvane_scenario(const SessionFont& font) {
  return write_scenario(build_script_section(session_blocks(palvane_script())),
                        message_section(session_messages(palvane_text(font))));
}

TEST(WholeSession, Palvane) {
  const SessionFont font = session_font({BOOKMARK_MENU_TEXTS, PALVANE_MENU_TEXTS});
  TempGameDir game;
  TempGameDir saves;
  write_session_archive(game.path() / "GOSR3DAT.PAK", palvane_data(font), 21);
  write_session_archive(game.path() / "GOSR3SCN.PAK", {{"0000.SCN", palvane_scenario(font)}}, 22);
  game.write("yvfont.tbl", font.table());
  game.write("gosr3.exe", write_petal_executable(400, 100, 200, 202));

  // Without background effects no petals cover the closing logo.
  SessionHost host(game.path(), saves.path(), "palvane", R"({"seed":7,"background_effects":false})");
  ASSERT_TRUE(host.start());
  SessionPlayer player(host, PALVANE_SESSION);
  player.play_whole_session();
  host.expect_no_fault();
}

TEST(WholeSession, PalvaneReadPagesOfEqualLength) {
  const SessionFont font = read_pages_font();
  TempGameDir game;
  TempGameDir saves;
  const std::vector<std::uint8_t> scenario = read_pages_scenario(palvane_script(), palvane_text(font));
  write_session_archive(game.path() / "GOSR3DAT.PAK", palvane_data(font), 21);
  write_session_archive(game.path() / "GOSR3SCN.PAK", {{"0000.SCN", scenario}}, 22);
  game.write("yvfont.tbl", font.table());
  game.write("gosr3.exe", write_petal_executable(400, 100, 200, 202));

  SessionHost host(game.path(), saves.path(), "palvane", R"({"seed":7,"start_scn":0})");
  ASSERT_TRUE(host.start());
  expect_read_pages(host);
  host.expect_no_fault();
}

// The staff roll's clock as the host sees it: milliseconds from the roll's first frame.
class RollClock {
 public:
  explicit RollClock(SessionHost& host) : host_(host) {}

  /// Ticks until the roll runs; false when it never started.
  bool start() {
    if (!host_.tick_until([&] { return host_.wait().in_ending != 0; }, 3000)) return false;
    start_ = host_.engine_step();
    return true;
  }

  int ms() { return static_cast<int>((host_.engine_step() - start_) * 1000 / 60); }

  /// Fast to a few frames before `ms`, then frame by frame up to it.
  void run_to(int ms) {
    const std::uint64_t target = start_ + static_cast<std::uint64_t>(ms) * 60 / 1000;
    host_.command(KOVRA_COMMAND_FRAME_MULTIPLIER, 16);
    for (int i = 0; i < 100 && host_.engine_step() + 240 < target; ++i) host_.tick(15);
    host_.command(KOVRA_COMMAND_FRAME_MULTIPLIER, 1);
    for (int i = 0; i < 300 && host_.engine_step() < target; ++i) host_.tick(1);
  }

 private:
  SessionHost& host_;
  std::uint64_t start_ = 0;
};

// The first credit line of pages 0 and 12, in the session font so that they show.
constexpr std::string_view PALVANE_CREDIT_TEXTS = "脚本開発";
// Page 0 shows background 31, in a colour of its own; page 12 shows the session's background 17.
constexpr RgbBytes PAGE_0_COLOUR = {0x40, 0x00, 0x00};
constexpr std::uint32_t PAGE_0_RGB = 0x400000;
constexpr std::uint32_t PAGE_12_RGB = 0x000040;

// A credit page as the roll shows it a second and a half after it came out of white: its picture
// shrunk to 448x336 in the upper left corner, the roll's fill right of it and below it, and the
// first credit line's first character in white below the picture.
struct CreditPageView {
  const char* page;
  int ms;
  std::uint32_t picture;
  int text_x, text_y;
};

void expect_credit_page(SessionHost& host, const CreditPageView& view) {
  SCOPED_TRACE(view.page);
  const auto hex = SessionPlayer::hex;
  EXPECT_EQ(hex(host.pixel(10, 10)), hex(view.picture)) << "picture's corner";
  EXPECT_EQ(hex(host.pixel(440, 330)), hex(view.picture)) << "picture's far corner";
  const std::uint32_t fill = host.pixel(600, 100);
  EXPECT_NE(hex(fill), hex(view.picture)) << "no fill right of the picture";
  EXPECT_EQ(hex(host.pixel(200, 340)), hex(fill)) << "below the picture";
  EXPECT_EQ(hex(host.pixel(100, 460)), hex(fill)) << "bottom left";
  EXPECT_EQ(hex(host.pixel(view.text_x, view.text_y)), "ffffff") << "credit text";
}

// Frame by frame from the end of page 12's fade to white until the logo's turn: every sampled
// pixel white.
void expect_white_before_logo(SessionHost& host, RollClock& roll) {
  roll.run_to(171900);
  std::string not_white;
  for (int frame = 0; frame < 60 && not_white.size() < 200; ++frame) {
    host.tick(1);
    for (const auto& [x, y] : {std::pair{10, 10}, {600, 100}, {200, 340}, {410, 355}, {320, 240}}) {
      if (host.pixel(x, y) != 0xFFFFFF) not_white += SessionPlayer::colour_at(roll.ms(), "ms", host.pixel(x, y));
    }
  }
  EXPECT_EQ(not_white, "") << "the screen is not white before the logo";
}

// Frame by frame for a second after the logo came from white: most of the logo in its colour in
// every frame, and the petals moving over it.
void expect_logo_over_petals(SessionHost& host, RollClock& roll) {
  const std::uint32_t logo = PALVANE_SESSION.closing_logo->rgb;
  roll.run_to(173500);
  std::string dim_logo;
  constexpr int FRAMES = 60;
  int changed = 0;
  for (int frame = 0; frame < FRAMES; ++frame) {
    const std::uint64_t before = host.frame_generation();
    host.tick(1);
    changed += host.frame_generation() > before ? 1 : 0;
    int in_colour = 0;
    for (int y = 228; y < 256; y += 8)  // the session's logo: 128x32 at (256, 224)
      for (int x = 260; x < 384; x += 8) in_colour += host.pixel(x, y) == logo ? 1 : 0;
    if (in_colour < 48 && dim_logo.size() < 200) {
      dim_logo += SessionPlayer::colour_at(roll.ms(), "ms", host.pixel(320, 240));
    }
  }
  EXPECT_EQ(dim_logo, "") << "the logo does not show after coming from white";
  EXPECT_GT(changed, FRAMES / 2) << "no petals run over the logo";
}

// A story that starts at once, leaves a background effect running and ends in the staff roll.
std::vector<std::uint8_t> roll_scenario(const Bytes8& before_roll) {
  return write_scenario(build_script_section({{0x20}, cat({before_roll, {0x95, 0, 0x20}})}), message_section({}));
}

// The background effects on, as by default: whatever runs when the roll starts, each credit page
// shows its shrunk picture and its credits, the screen is white from page 12's fade to white until
// 173000 ms, and the logo comes from white over petals.
TEST(WholeSession, PalvaneStaffRollOverTheWeatherLeftRunning) {
  struct Case {
    const char* weather;
    Bytes8 before_roll;
  };
  const Case cases[] = {
      {"petals of the ending sequence", {0x3C, 17, 0x45, 0, 0x21, 3}},
      {"rain of a scene shown", {0xF7, 1, 0x3C, 17, 0x45, 0}},
  };
  const CreditPageView pages[] = {
      {"page 0", 31500, PAGE_0_RGB, 410, 355},
      {"page 12", 163500, PAGE_12_RGB, 362, 385},
  };
  const SessionFont font = session_font({PALVANE_CREDIT_TEXTS});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weather);
    TempGameDir game;
    TempGameDir saves;
    std::vector<PackFile> files = palvane_data(font);
    files.push_back({"S31D.QK2", palvane_qk2(640, 480, 0, 0, 1, PAGE_0_COLOUR)});
    write_session_archive(game.path() / "GOSR3DAT.PAK", files, 21);
    write_session_archive(game.path() / "GOSR3SCN.PAK", {{"0000.SCN", roll_scenario(c.before_roll)}}, 22);
    game.write("yvfont.tbl", font.table());
    game.write("gosr3.exe", write_petal_executable(400, 100, 200, 202));

    SessionHost host(game.path(), saves.path(), "palvane", R"({"seed":7,"start_scn":0})");
    ASSERT_TRUE(host.start());
    RollClock roll(host);
    ASSERT_TRUE(roll.start()) << "no staff roll";
    for (const CreditPageView& page : pages) {
      roll.run_to(page.ms);
      expect_credit_page(host, page);
    }
    expect_white_before_logo(host, roll);
    expect_logo_over_petals(host, roll);
    host.key(HID_RETURN);
    EXPECT_TRUE(host.tick_until([&] { return host.wait().in_ending == 0; }, 600)) << "the roll did not end";
    host.expect_no_fault();
  }
}

// The story's picture, shown with a scene before the roll from message text: a colour with three
// different channels, so that a level shows in each.
constexpr std::uint8_t STORY_BACKGROUND = 20;
constexpr RgbBytes STORY_COLOUR = {0xA0, 0x50, 0xF0};

// The story's colour at fade level `level`, worked out channel by channel.
std::uint32_t story_colour_at(std::uint32_t level) {
  std::uint32_t rgb = 0;
  for (const std::uint32_t channel : STORY_COLOUR) rgb = rgb << 8 | channel * level / 16;
  return rgb;
}

// Frame by frame while a page waits: every sampled pixel of the picture below the text (the lower
// three quarters of the screen, every 8 pixels) in the story's colour at `level`. The closing's
// logo or fill, its falling petals, black or the picture at another level each show as a wrong
// colour.
void expect_picture_under_page(SessionHost& host, std::string_view page, std::uint32_t level) {
  SCOPED_TRACE(std::string(page));
  const std::uint32_t want = story_colour_at(level);
  std::string wrong;
  for (int frame = 0; frame < 30 && wrong.size() < 200; ++frame) {
    host.tick(1);
    for (int y = 120; y < 480 && wrong.size() < 200; y += 8) {
      for (int x = 4; x < 640; x += 8) {
        if (host.pixel(x, y) != want) wrong += fmt::format(" {},{}:{:06x}", x, y, host.pixel(x, y));
      }
    }
  }
  EXPECT_EQ(wrong, "") << "not the story's picture at level " << level << " (" << SessionPlayer::hex(want) << ")";
}

// The story's music: 0x80 1 plays track 3, looping; the roll plays its own song, track 35.
constexpr std::uint8_t STORY_MUSIC = 1;
constexpr std::uint32_t STORY_TRACK = 3;
constexpr std::uint32_t ROLL_TRACK = 35;

// Saves a bookmark through the in-game menu (its save item, the first answer of each box) while a
// page waits, back to the page; the host's summary of the bookmark file it wrote.
nlohmann::json save_bookmark_at_page(SessionHost& host, const std::filesystem::path& saves, std::string_view page) {
  host.right_click(620, 380);
  if (!host.wait_for_kind(WaitKind::MENU, 120)) {
    ADD_FAILURE() << "no in-game menu";
    return nlohmann::json::object();
  }
  host.key(PALVANE_SESSION.save_key);
  for (int box = 0; box < PALVANE_SESSION.save_boxes; ++box) {
    for (int frame = 0; frame < 10; ++frame) host.tick(1);
    host.key(HID_1);
  }
  const bool back = host.tick_until(
      [&] { return host.page_text() == page && host.wait().wait_kind == WaitKind::PAGE_END; }, 600);
  EXPECT_TRUE(back) << "not back on the page after the save";
  for (const auto& entry : std::filesystem::directory_iterator(saves)) {
    const std::string name = entry.path().filename().string();
    if (name == "palvane99.dat") continue;  // the system file
    const std::vector<std::uint8_t> bytes = read_file_bytes(entry.path());
    const std::string metadata = nlohmann::json{{"file_name", name}}.dump();
    std::vector<char> out(1 << 16);
    if (plugin_descriptor().describe_save(bytes.data(), bytes.size(), metadata.c_str(), out.data(), out.size()) ==
        KOVRA_COPIED) {
      return nlohmann::json::parse(out.data());
    }
  }
  ADD_FAILURE() << "no bookmark file written";
  return nlohmann::json::object();
}

// A page of the story, then a staff roll started from the text of the next message, then two
// more pages: the roll plays to its closing logo and a click ends it, the story goes on.
std::vector<std::uint8_t> roll_in_text_scenario(const SessionFont& font) {
  const MessageCodes m = palvane_text(font);
  const Bytes8 roll = {0x95, 0};
  const std::vector<Bytes8> messages = {
      cat({m.text(SESSION_LINE_1), m.page_wait, roll}),
      cat({m.text(SESSION_LINE_2), m.page_wait, m.end}),
      cat({m.text(SESSION_BEFORE_SKIP), m.page_wait, m.end}),
  };
  const Bytes8 story = {0x80, STORY_MUSIC, 0x3C, STORY_BACKGROUND, 0x45, 0, 0x6A, 0, 0x6A, 1, 0x6A, 2, 0x20};
  return write_scenario(build_script_section({{0x20}, story}), message_section(messages));
}

// With transitions off and on, and the background effects on (the closing starts its petals):
// the pages after the roll show the story's picture at the dimmed level of the page before it,
// and the story's track plays there again, so that a bookmark saved there records it.
TEST(WholeSession, PalvaneStoryAfterARollFromMessageText) {
  const SessionFont font = session_font({});
  for (const bool transitions : {false, true}) {
    SCOPED_TRACE(transitions ? "transitions on" : "transitions off");
    TempGameDir game;
    TempGameDir saves;
    std::vector<PackFile> files = palvane_data(font);
    files.push_back({fmt::format("S{:02}D.QK2", STORY_BACKGROUND), palvane_qk2(640, 480, 0, 0, 1, STORY_COLOUR)});
    write_session_archive(game.path() / "GOSR3DAT.PAK", files, 21);
    write_session_archive(game.path() / "GOSR3SCN.PAK", {{"0000.SCN", roll_in_text_scenario(font)}}, 22);
    game.write("yvfont.tbl", font.table());
    game.write("gosr3.exe", write_petal_executable(400, 100, 200, 202));

    const std::string options = fmt::format(R"({{"seed":7,"start_scn":0,"effects":{}}})", transitions);
    SessionHost host(game.path(), saves.path(), "palvane", options);
    ASSERT_TRUE(host.start());
    constexpr std::uint32_t DIMMED = 11;
    ASSERT_TRUE(host.tick_until([&] { return host.page_text() == SESSION_LINE_1; }, 600)) << "no first page";
    ASSERT_TRUE(host.wait_for_kind(WaitKind::PAGE_END, 600));
    expect_picture_under_page(host, "the page before the roll", DIMMED);
    EXPECT_EQ(host.wait().music_track, STORY_TRACK) << "before the roll";

    host.key(HID_RETURN);
    RollClock roll(host);
    ASSERT_TRUE(roll.start()) << "no staff roll";
    EXPECT_EQ(host.wait().music_track, ROLL_TRACK) << "in the roll";
    roll.run_to(174000);
    host.key(HID_RETURN);
    ASSERT_TRUE(host.tick_until([&] { return host.wait().in_ending == 0; }, 600)) << "the roll did not end";

    for (const std::string_view text : {SESSION_LINE_2, SESSION_BEFORE_SKIP}) {
      const auto waits_on_page = [&] { return host.page_text() == text && host.wait().wait_kind == WaitKind::PAGE_END; };
      ASSERT_TRUE(host.tick_until(waits_on_page, 600)) << "no page " << text;
      expect_picture_under_page(host, text, DIMMED);
      EXPECT_EQ(host.wait().music_track, STORY_TRACK) << "on the page " << text;
      // The page before it was read after the roll, so the save point was taken after it.
      if (text == SESSION_BEFORE_SKIP) {
        EXPECT_EQ(save_bookmark_at_page(host, saves.path(), text).value("music_track", -1),
                  static_cast<int>(STORY_TRACK));
      }
      host.key(HID_RETURN);
    }
    host.expect_no_fault();
  }
}

}  // namespace
}  // namespace kovra::test
