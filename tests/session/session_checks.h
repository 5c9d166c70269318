#pragma once
// What a whole-session test plays and checks, for every game alike: the texts each game's data
// shows, and a player that walks the session step by step through a SessionHost, checking the
// page texts, the text colours in the published frame and that each step publishes frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/picture_writer.h"
#include "support/scenario_writer.h"
#include "support/session_game.h"
#include "support/session_host.h"

namespace kovra::test {

inline constexpr std::string_view SESSION_LINE_1 = "あいうえお";
inline constexpr std::string_view SESSION_LINE_2 = "かきくけこ";
inline constexpr std::string_view SESSION_PROMPT = "どれにする";
inline constexpr std::array<std::string_view, 3> SESSION_OPTIONS = {"いちばん", "にばん", "さんばん"};
inline constexpr std::array<std::string_view, 3> SESSION_ANSWERS = {"ひとつめ", "ふたつめ", "みっつめ"};
inline constexpr std::string_view SESSION_BEFORE_SKIP = "さしすせそ";
inline constexpr std::string_view SESSION_BEFORE_LOOP = "たちつてと";
inline constexpr std::string_view SESSION_AFTER_LOOP = "なにぬねのは";
/// Message runs skipped over, 100 characters each.
inline constexpr int LONG_MESSAGES = 3000;
inline constexpr std::string_view LONG_POOL = "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホ";

/// The four rows of 25 characters of long message k.
inline std::vector<std::string> long_message_rows(int k) {
  std::vector<std::string> pool;
  for (std::size_t i = 0; i < LONG_POOL.size(); i += 3) pool.emplace_back(LONG_POOL.substr(i, 3));
  std::vector<std::string> rows(4);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 25; ++c) rows[r] += pool[static_cast<std::size_t>(k + r * 7 + c) % pool.size()];
  }
  return rows;
}

using Bytes8 = std::vector<std::uint8_t>;

/// The messages of a session's scenario, by number.
enum SessionMessage : std::uint8_t {
  M_OPENING = 0,      // a line wait, then a page wait
  M_PROMPT = 1,       // the choice's question
  M_OPTION = 2,       // 2, 3, 4: the three options
  M_ANSWER = 5,       // 5, 6, 7: what each option answers, with a page wait
  M_BEFORE_SKIP = 8,  // a line wait before the long text
  M_LONG = 9,         // 9 .. 9 + LONG_KINDS - 1: 100 characters and a page wait each
  LONG_KINDS = 20,
  M_BEFORE_LOOP = 29,  // a page wait, then the loop
  M_AFTER_LOOP = 30,   // a page wait after the loop
  SESSION_MESSAGE_COUNT = 31,
};

/// How a game writes message text.
struct MessageCodes {
  std::function<Bytes8(std::string_view)> text;
  Bytes8 line_wait, page_wait, end, new_line;
};

/// Message text of two bytes a glyph, high byte first, the first byte or-ed with `lead`.
inline std::function<Bytes8(std::string_view)> glyph_text(const SessionFont& font, std::uint8_t lead) {
  return [&font, lead](std::string_view utf8) {
    Bytes8 out;
    for (std::uint16_t g : font.glyphs(utf8))
      out.insert(out.end(), {static_cast<std::uint8_t>(lead | g >> 8), static_cast<std::uint8_t>(g)});
    return out;
  };
}

/// The session's messages in a game's message codes.
inline std::vector<Bytes8> session_messages(const MessageCodes& m) {
  const auto join = [](std::initializer_list<Bytes8> parts) {
    Bytes8 out;
    for (const Bytes8& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  std::vector<Bytes8> messages(SESSION_MESSAGE_COUNT);
  messages[M_OPENING] =
      join({m.text(SESSION_LINE_1), m.line_wait, m.new_line, m.text(SESSION_LINE_2), m.page_wait, m.end});
  messages[M_PROMPT] = join({m.text(SESSION_PROMPT), m.new_line, m.end});
  for (std::size_t k = 0; k < 3; ++k) {
    messages[M_OPTION + k] = join({m.text(SESSION_OPTIONS[k]), m.new_line, m.end});
    messages[M_ANSWER + k] = join({m.text(SESSION_ANSWERS[k]), m.page_wait, m.end});
  }
  messages[M_BEFORE_SKIP] = join({m.text(SESSION_BEFORE_SKIP), m.line_wait, m.end});
  for (int k = 0; k < LONG_KINDS; ++k) {
    Bytes8& long_text = messages[M_LONG + static_cast<std::size_t>(k)];
    for (const std::string& row : long_message_rows(k)) long_text = join({long_text, m.text(row), m.new_line});
    long_text = join({long_text, m.page_wait, m.end});
  }
  messages[M_BEFORE_LOOP] = join({m.text(SESSION_BEFORE_LOOP), m.page_wait, m.end});
  messages[M_AFTER_LOOP] = join({m.text(SESSION_AFTER_LOOP), m.page_wait, m.end});
  return messages;
}

/// How a game writes the script of a session.
struct ScriptCodes {
  std::function<Bytes8(std::uint8_t)> message;  ///< runs message m
  std::function<Bytes8(std::uint8_t)> block;    ///< goes on at block b of the same scenario
  std::uint8_t choice;                          ///< the in-text choice: q, n, then n (message, jump)
  Bytes8 end_of_run;                            ///< block 0
  Bytes8 scene;                                 ///< a 16-colour background shown
  Bytes8 ending;                                ///< the ending with its staff roll, then the run's end
  /// Counts a million passes, starting again at block `self`, then goes on at block `next`.
  std::function<Bytes8(std::uint8_t self, std::uint8_t next)> loop;
};

/// The session's blocks: 1 a new game's scene, the opening text and the first choice; 2 the long
/// text and the second choice; 3 the page before the loop; 4 the loop; 5 the page after it and
/// the ending.
inline std::vector<Bytes8> session_blocks(const ScriptCodes& c) {
  const auto join = [](std::initializer_list<Bytes8> parts) {
    Bytes8 out;
    for (const Bytes8& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Option k shows answer k, then goes on at block `after`; the jumps count from the choice's end.
  const auto choice = [&](std::uint8_t after) {
    const auto branch = [&](int k) {
      return join({c.message(static_cast<std::uint8_t>(M_ANSWER + k)), c.block(after)});
    };
    const auto length = static_cast<std::uint8_t>(branch(0).size());
    Bytes8 out = {c.choice, M_PROMPT, 3};
    for (int k = 0; k < 3; ++k) {
      out.push_back(static_cast<std::uint8_t>(M_OPTION + k));
      out.push_back(static_cast<std::uint8_t>(k * length));
    }
    for (int k = 0; k < 3; ++k) out = join({out, branch(k)});
    return out;
  };
  Bytes8 long_run;
  for (int i = 0; i < LONG_MESSAGES; ++i)
    long_run = join({long_run, c.message(static_cast<std::uint8_t>(M_LONG + i % LONG_KINDS))});
  return {c.end_of_run,
          join({c.scene, c.message(M_OPENING), choice(2)}),
          join({c.message(M_BEFORE_SKIP), long_run, choice(3)}),
          join({c.message(M_BEFORE_LOOP), c.block(4)}),
          c.loop(4, 5),
          join({c.message(M_AFTER_LOOP), c.ending})};
}

/// Pages of one message and a page wait each. The session shows message 2 first, then messages 0
/// and 1: two pages of equal length.
inline constexpr std::array<std::string_view, 3> READ_PAGES = {"あいう", "かきく", "さ"};

inline std::vector<Bytes8> read_page_messages(const MessageCodes& m) {
  std::vector<Bytes8> messages;
  for (std::string_view text : READ_PAGES) {
    Bytes8 message = m.text(text);
    message.insert(message.end(), m.page_wait.begin(), m.page_wait.end());
    message.insert(message.end(), m.end.begin(), m.end.end());
    messages.push_back(std::move(message));
  }
  return messages;
}

/// Block 1 shows message 2 and goes on at block 2, which shows messages 0 and 1 and ends the run.
/// Message 2 is read for the first time; after it, messages 0 and 1 count as read before (they lie
/// below the scenario's read mark, or their scenario was marked seen when block 1 was left), so
/// each is drawn at once and their two page waits follow each other without a frame between them.
inline std::vector<Bytes8> read_page_blocks(const ScriptCodes& c) {
  Bytes8 first = c.message(2);
  const Bytes8 next = c.block(2);
  first.insert(first.end(), next.begin(), next.end());
  Bytes8 second = c.message(0);
  for (const Bytes8& part : {c.message(1), c.end_of_run}) second.insert(second.end(), part.begin(), part.end());
  return {c.end_of_run, first, second};
}

inline SessionFont read_pages_font() { return SessionFont({READ_PAGES.begin(), READ_PAGES.end()}); }

/// The scenario file of the read pages in a game's codes.
inline std::vector<std::uint8_t> read_pages_scenario(const ScriptCodes& script, const MessageCodes& text) {
  return write_scenario(build_script_section(read_page_blocks(script)), message_section(read_page_messages(text)));
}

/// Answers each page wait of the read pages with Return: the page text latched under a new serial
/// at each of them is the page on screen, as the text-layout export shows it.
inline void expect_read_pages(SessionHost& host) {
  for (const std::size_t k : {2u, 0u, 1u}) {
    SCOPED_TRACE(READ_PAGES[k]);
    const std::uint64_t serial = host.page_serial();
    ASSERT_TRUE(host.tick_until([&] { return host.page_serial() > serial; }, 600)) << "no new page text";
    EXPECT_EQ(host.wait().wait_kind, WaitKind::PAGE_END);
    EXPECT_EQ(host.layout_text("dialogue-0"), READ_PAGES[k]);
    EXPECT_EQ(host.page_text(), READ_PAGES[k]);
    host.key(HID_RETURN);
  }
}

/// Three counters, one inside the other, each counting to 100 by `add` (op, counter, 1), `skip`
/// (op, counter, 100, distance: jumps to the restart while the counter has not reached 100) and
/// `reset` (op, counter, 0): three opcodes a pass, 100^3 passes.
inline Bytes8 nested_counter_loop(std::uint8_t add, std::uint8_t skip, std::uint8_t reset,
                                  const std::array<std::uint8_t, 3>& counters, const Bytes8& restart,
                                  const Bytes8& done) {
  constexpr int PER_COUNTER = 10;
  const int restart_at = 3 * PER_COUNTER + static_cast<int>(done.size());
  Bytes8 loop;
  for (int i = 0; i < 3; ++i) {
    const int after_skip = PER_COUNTER * i + 7;  // the add's 3 bytes and the skip's 4
    const auto distance = static_cast<std::uint8_t>(restart_at - after_skip);
    // Byte by byte: g++ 12 at -O3 takes an initializer-list insert here for an overflow.
    const std::array<std::uint8_t, PER_COUNTER> pass = {add, counters[i], 1,     skip,        counters[i],
                                                        100, distance,    reset, counters[i], 0};
    for (const std::uint8_t b : pass) loop.push_back(b);
  }
  loop.insert(loop.end(), done.begin(), done.end());
  loop.insert(loop.end(), restart.begin(), restart.end());
  return loop;
}

/// Menu labels and the closing screen's lines each game draws with the session font.
inline constexpr std::string_view BOOKMARK_MENU_TEXTS =
    "ゲームを始めるしおりの初期化終了する文字を消すロードするセーブするシナリオ回想一つ前の選択肢に戻る"
    "ゲーム終了セーブします。よろしいですか？はいいえ１２３↑↓";
inline constexpr std::string_view DRAVOLI_CLOSING_TEXTS = "開発９６ＶＵＳＫ";
inline constexpr std::string_view MIRELO_CLOSING_TEXTS = "企画・開発ＶＵＳＫ";
inline constexpr std::string_view PALVANE_MENU_TEXTS = "▲▼ロードするしおりを選択してくださいセーブ";
inline constexpr RgbBytes PALVANE_LOGO_COLOUR = {0xC8, 0x64, 0x32};

/// The session font: every text of the story and the given extra texts.
inline SessionFont session_font(const std::vector<std::string_view>& extra) {
  std::vector<std::string_view> texts = {
      SESSION_LINE_1,      SESSION_LINE_2,     SESSION_PROMPT,     SESSION_OPTIONS[0], SESSION_OPTIONS[1],
      SESSION_OPTIONS[2],  SESSION_ANSWERS[0], SESSION_ANSWERS[1], SESSION_ANSWERS[2], SESSION_BEFORE_SKIP,
      SESSION_BEFORE_LOOP, SESSION_AFTER_LOOP, LONG_POOL};
  texts.insert(texts.end(), extra.begin(), extra.end());
  return SessionFont(texts);
}

struct PixelColour {
  int x, y;
  std::uint32_t rgb;
};

/// A closing logo timed against the staff roll's clock: the screen is white from `white_from_ms`
/// on, and the logo comes from white at `logo_from_ms` and then keeps its colour.
struct ClosingLogo {
  int x, y;  ///< a pixel of the logo
  std::uint32_t rgb;
  int white_from_ms;
  int logo_from_ms;
};

/// How a game shows what the session checks.
struct SessionGame {
  std::uint32_t text_colour;  ///< plain text and the lit option
  std::uint32_t link_colour;  ///< options not lit
  /// The middle of each title-menu label's first character.
  std::vector<std::pair<int, int>> title_labels;
  /// Pixels of the staff roll's closing screen and their colours.
  std::vector<PixelColour> closing_screen;
  /// The middle of the first bookmark slot's label and of the in-game menu's first label.
  std::pair<int, int> bookmark_label;
  std::pair<int, int> ingame_label;
  /// Host keys that pick the in-game menu's hide, save and backlog items.
  std::uint32_t hide_key, save_key, backlog_key;
  /// Boxes the save item asks, each answered by key 1.
  int save_boxes;
  /// The middle of the backlog page's "↓" marker.
  std::pair<int, int> backlog_down_marker;
  std::optional<ClosingLogo> closing_logo;
};

/// The staff roll's last page: "開発" on row 5 and "１９９６　ＶＵＳＫ" on row 7, in colour 4, white in
/// every palette preset.
inline const SessionGame DRAVOLI_SESSION = {
    0xFFFFFF,
    0x7F7F7F,
    {{248, 244}, {248, 276}, {284, 308}},
    {{308, 162, 0xFFFFFF}, {224, 222, 0xFFFFFF}},
    {272, 180},
    {272, 116},
    HID_1,
    HID_1 + 2,
    HID_1 + 3,
    1,
    {628, 372},
    std::nullopt,
};

/// The staff roll's last page: "企画・開発" on row 5 and "ＶＵＳＫ" on row 7, in colour 4 of the
/// page's background (white in the session's pictures).
inline const SessionGame MIRELO_SESSION = {
    0xFFFFFF,
    0x7F7F7F,
    {{248, 244}, {248, 276}, {284, 308}},
    {{272, 162, 0xFFFFFF}, {284, 222, 0xFFFFFF}},
    {272, 180},
    {272, 116},
    HID_1,
    HID_1 + 2,
    HID_1 + 3,
    1,
    {628, 372},
    std::nullopt,
};

/// Palvane's title menu sits lower, its bookmark picker shows "しおり　１" at (96, 56) and saving
/// asks for a bookmark and then a yes; the roll closes on the logo (VUSK.QK2 of the session).
inline const SessionGame PALVANE_SESSION = {
    0xFFFFFF,
    0x7F7F7F,
    {{248, 276}, {248, 308}, {284, 340}},
    {},
    {108, 68},
    {272, 180},
    HID_1,
    HID_1 + 2,
    HID_1 + 3,
    2,
    {628, 372},
    ClosingLogo{
        320, 240,
        static_cast<std::uint32_t>(PALVANE_LOGO_COLOUR[0]) << 16 | PALVANE_LOGO_COLOUR[1] << 8 | PALVANE_LOGO_COLOUR[2],
        171500, 173000},
};

class SessionPlayer {
 public:
  bool is_text_colour(std::uint32_t c) const { return c == game_.text_colour || c == game_.link_colour; }

  SessionPlayer(SessionHost& host, const SessionGame& game) : host_(host), game_(game) {}

  /// The middle of the cell at (row, column) of the text page.
  static std::pair<int, int> cell(int row, int column) { return {16 + 24 * column + 12, 32 * row + 8 + 12}; }

  std::uint32_t cell_colour(int row, int column) {
    const auto [x, y] = cell(row, column);
    return host_.pixel(x, y);
  }

  /// The options (1..3, rows 1..3 under the prompt) drawn brighter than the dimmest one; each must
  /// be drawn in one of the two text colours.
  std::set<int> lit_options() {
    std::array<std::uint32_t, 3> colour{};
    std::string wrong;
    for (int k = 1; k <= 3; ++k) {
      colour[k - 1] = cell_colour(k, 0);
      if (!is_text_colour(colour[k - 1])) wrong += colour_at(k, "", colour[k - 1]);
    }
    EXPECT_EQ(wrong, "") << "options not in the text colours";
    const std::uint32_t dimmest = std::min({colour[0] & 0xFF, colour[1] & 0xFF, colour[2] & 0xFF});
    std::set<int> lit;
    for (int k = 1; k <= 3; ++k)
      if ((colour[k - 1] & 0xFF) > dimmest) lit.insert(k);
    return lit;
  }

  /// " {key}{unit}:rrggbb", an entry of a list of wrong colours.
  static std::string colour_at(int key, const char* unit, std::uint32_t c) {
    char text[48];
    std::snprintf(text, sizeof text, " %d%s:%06x", key, unit, c);
    return text;
  }

  static std::string hex(std::uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", c);
    return text;
  }

  /// Ticks `frames` single frames (inputs reach the engine on the first).
  void frames(int n) {
    for (int i = 0; i < n; ++i) host_.tick(1);
  }

  /// A new page text is latched and equals `want`.
  void expect_page(const std::string& want, int max_ticks = 600) {
    EXPECT_TRUE(host_.tick_until([&] { return host_.page_text() == want; }, max_ticks))
        << "page text: " << host_.page_text() << "\nwanted: " << want;
  }

  /// Every character of row `row` that holds text is drawn in the text colour.
  void expect_row_in_text_colour(int row, int characters) {
    std::string wrong;
    for (int c = 0; c < characters; ++c) {
      if (cell_colour(row, c) != game_.text_colour) wrong += colour_at(c, "", cell_colour(row, c));
    }
    EXPECT_EQ(wrong, "") << "text of row " << row << " not in the text colour";
  }

  /// A line or page wait; read text may pass its line waits by (the option that shows read text
  /// at once).
  bool wait_for_click_wait(int max_ticks) {
    return host_.tick_until(
        [&] {
          const WaitRecord w = host_.wait();
          return w.in_click_wait == 1 && (w.wait_kind == WaitKind::LINE_END || w.wait_kind == WaitKind::PAGE_END);
        },
        max_ticks);
  }

  /// Every step of the session in order.
  void play_whole_session() {
    using Step = void (SessionPlayer::*)();
    const std::vector<std::pair<const char*, Step>> steps = {
        {"title and new game", &SessionPlayer::through_title_to_new_game},
        {"line and page waits", &SessionPlayer::opening_text},
        {"choice with detours", &SessionPlayer::choice_with_detours},
        {"force skip over the long text", &SessionPlayer::force_skip_over_long_text},
        {"second choice", &SessionPlayer::answer_second_choice},
        {"loop between two frames", &SessionPlayer::loop_between_frames},
        {"ending and staff roll", &SessionPlayer::staff_roll_to_title},
        {"load from the title", &SessionPlayer::load_from_title},
        {"skip to choice over read text", &SessionPlayer::skip_to_choice_over_read_text},
    };
    for (const auto& [name, step] : steps) {
      SCOPED_TRACE(name);
      const std::uint64_t before = host_.frame_generation();
      (this->*step)();
      EXPECT_GT(host_.frame_generation(), before) << "no frame published";
    }
  }

  void through_title_to_new_game();
  void opening_text();
  void choice_with_detours();
  void force_skip_over_long_text() { skip_over_long_text(KOVRA_COMMAND_FORCE_SKIP); }
  /// From the page before the long text to the next choice by a host command.
  void skip_over_long_text(std::int32_t command);
  void answer_choice(int option);
  void answer_second_choice() { answer_choice(2); }
  void loop_between_frames();
  void staff_roll_to_title();
  void load_from_title();
  void skip_to_choice_over_read_text();

 private:
  void to_title_menu();
  void start_from_bookmark_1();
  void back_in_choice();
  void closing_logo(const ClosingLogo& logo);
  void open_menu();
  void expect_lit_line_is_the_selection(const char* detour);

  SessionHost& host_;
  const SessionGame& game_;
};

inline void SessionPlayer::to_title_menu() {
  // Return skips the logo and the opening and answers the title's click wait.
  host_.command(KOVRA_COMMAND_FRAME_MULTIPLIER, 16);
  const bool reached = host_.tick_until(
      [&] {
        if (host_.wait().wait_kind == WaitKind::MENU) return true;
        host_.key(HID_RETURN);
        return false;
      },
      400, 15);
  host_.command(KOVRA_COMMAND_FRAME_MULTIPLIER, 1);
  ASSERT_TRUE(reached) << "no title menu";
  frames(2);
  for (const auto& [x, y] : game_.title_labels) {
    EXPECT_TRUE(is_text_colour(host_.pixel(x, y)))
        << "title label at " << x << "," << y << " in colour " << std::hex << host_.pixel(x, y);
  }
}

inline void SessionPlayer::start_from_bookmark_1() {
  // The bookmark menu is up when its first label stands out from the screen just above it.
  const auto [x, y] = game_.bookmark_label;
  host_.key(HID_1);
  ASSERT_TRUE(host_.tick_until(
      [&] { return host_.wait().wait_kind == WaitKind::MENU && host_.pixel(x, y) != host_.pixel(x, y - 20); }, 600))
      << "no bookmark menu";
  frames(2);
  EXPECT_TRUE(is_text_colour(host_.pixel(x, y))) << "bookmark label in colour " << std::hex << host_.pixel(x, y);
  host_.key(HID_1);
  ASSERT_TRUE(host_.tick_until(
      [&] {
        return host_.wait().wait_kind == WaitKind::LINE_CHOICE ||
               (host_.wait().in_click_wait == 1 && host_.wait().wait_kind >= WaitKind::LINE_END);
      },
      3000))
      << "no story after the bookmark menu";
}

inline void SessionPlayer::through_title_to_new_game() {
  to_title_menu();
  start_from_bookmark_1();
}

inline void SessionPlayer::opening_text() {
  expect_page(std::string(SESSION_LINE_1));
  expect_row_in_text_colour(0, 5);
  host_.key(HID_RETURN);
  ASSERT_TRUE(host_.wait_for_kind(WaitKind::PAGE_END, 600));
  expect_page(std::string(SESSION_LINE_1) + "\n" + std::string(SESSION_LINE_2));
  expect_row_in_text_colour(0, 5);
  expect_row_in_text_colour(1, 5);
  host_.key(HID_RETURN);
}

inline void SessionPlayer::back_in_choice() {
  ASSERT_TRUE(host_.tick_until(
      [&] {
        const WaitRecord w = host_.wait();
        return w.wait_kind == WaitKind::LINE_CHOICE && w.window_hidden == 0;
      },
      600))
      << "the choice did not come back";
  frames(2);
  expect_row_in_text_colour(0, 5);
}

inline void SessionPlayer::expect_lit_line_is_the_selection(const char* detour) {
  SCOPED_TRACE(detour);
  const std::set<int> lit = lit_options();
  ASSERT_LE(lit.size(), 1u) << "more than one option lit";
  // Up from option k selects k - 1 (1 stays), from no selection the last option: exactly one line
  // is lit afterwards, the one the selection moved to.
  host_.key(HID_UP);
  frames(2);
  const std::set<int> want = {lit.empty() ? 3 : std::max(1, *lit.begin() - 1)};
  EXPECT_EQ(lit_options(), want) << "after Up";
}

inline void SessionPlayer::open_menu() {
  host_.right_click(620, 380);
  ASSERT_TRUE(host_.wait_for_kind(WaitKind::MENU, 120)) << "no in-game menu";
  frames(2);
  const auto [x, y] = game_.ingame_label;
  EXPECT_TRUE(is_text_colour(host_.pixel(x, y))) << "in-game menu label in colour " << hex(host_.pixel(x, y));
}

inline void SessionPlayer::choice_with_detours() {
  ASSERT_TRUE(host_.wait_for_kind(WaitKind::LINE_CHOICE, 600));
  frames(2);
  expect_row_in_text_colour(0, 5);
  EXPECT_EQ(lit_options(), std::set<int>{});

  open_menu();
  host_.key(game_.hide_key);
  ASSERT_TRUE(host_.tick_until([&] { return host_.wait().window_hidden != 0; }, 120)) << "text not hidden";
  frames(2);
  host_.key(HID_RETURN);
  back_in_choice();
  expect_lit_line_is_the_selection("hide the text");

  open_menu();
  host_.key(game_.backlog_key);
  frames(30);
  host_.click(game_.backlog_down_marker.first, game_.backlog_down_marker.second);
  back_in_choice();
  expect_lit_line_is_the_selection("backlog left by its down marker");

  const std::size_t saves_before = host_.save_files();
  open_menu();
  host_.key(game_.save_key);
  for (int box = 0; box < game_.save_boxes; ++box) {
    frames(10);
    host_.key(HID_1);
  }
  back_in_choice();
  EXPECT_GT(host_.save_files(), saves_before) << "no bookmark file written";
  expect_lit_line_is_the_selection("save box answered");

  // Return takes the lit option. When the check fails, key 1 takes option 1 so that the session
  // goes on to its later steps.
  const std::set<int> lit = lit_options();
  EXPECT_EQ(lit.size(), 1u) << "before Return";
  const int taken = lit.size() == 1 ? *lit.begin() : 1;
  host_.key(lit.size() == 1 ? HID_RETURN : HID_1);
  expect_page(std::string(SESSION_ANSWERS[static_cast<std::size_t>(taken - 1)]));
  host_.key(HID_RETURN);
  frames(2);
}

inline void SessionPlayer::skip_over_long_text(std::int32_t command) {
  ASSERT_TRUE(wait_for_click_wait(600));
  EXPECT_EQ(host_.page_text().substr(0, SESSION_BEFORE_SKIP.size()), SESSION_BEFORE_SKIP);
  EXPECT_EQ(host_.command(command), KOVRA_OK);
  ASSERT_TRUE(host_.wait_for_kind(WaitKind::LINE_CHOICE, 3000)) << "skipping did not reach the next choice";
  frames(2);
  expect_row_in_text_colour(0, 5);
}

inline void SessionPlayer::answer_choice(int option) {
  ASSERT_TRUE(host_.wait_for_kind(WaitKind::LINE_CHOICE, 600));
  host_.key(HID_1 + static_cast<std::uint32_t>(option - 1));
  expect_page(std::string(SESSION_ANSWERS[static_cast<std::size_t>(option - 1)]));
  host_.key(HID_RETURN);
  frames(2);
}

inline void SessionPlayer::loop_between_frames() {
  ASSERT_TRUE(host_.wait_for_kind(WaitKind::PAGE_END, 600));
  expect_page(std::string(SESSION_BEFORE_LOOP));
  const std::uint64_t steps_before = host_.script_steps();
  host_.key(HID_RETURN);
  expect_page(std::string(SESSION_AFTER_LOOP), 3000);
  expect_row_in_text_colour(0, 5);
  EXPECT_GE(host_.script_steps() - steps_before, 3'000'000u) << "the loop did not run its million passes";
}

inline void SessionPlayer::staff_roll_to_title() {
  host_.key(HID_RETURN);
  if (game_.closing_logo) {
    closing_logo(*game_.closing_logo);
  } else {
    host_.command(KOVRA_COMMAND_FRAME_MULTIPLIER, 16);
    const auto closing_shown = [&] {
      for (const PixelColour& p : game_.closing_screen) {
        if (host_.pixel(p.x, p.y) != p.rgb) return false;
      }
      return true;
    };
    const bool closed = host_.tick_until(closing_shown, 200, 15);
    host_.command(KOVRA_COMMAND_FRAME_MULTIPLIER, 1);
    EXPECT_TRUE(closed) << "the staff roll's closing screen never showed its colours";
  }
  to_title_menu();
}

inline void SessionPlayer::closing_logo(const ClosingLogo& logo) {
  ASSERT_TRUE(host_.tick_until([&] { return host_.wait().in_ending != 0; }, 3000)) << "no staff roll";
  const std::uint64_t start = host_.engine_step();
  const auto ms_at = [&](std::uint64_t step) { return static_cast<int>((step - start) * 1000 / 60); };
  const auto step_at = [&](int ms) { return start + static_cast<std::uint64_t>(ms) * 60 / 1000; };
  // Fast to a second and a half before the white, then frame by frame.
  host_.command(KOVRA_COMMAND_FRAME_MULTIPLIER, 16);
  while (host_.engine_step() + 240 < step_at(logo.white_from_ms - 1500) && host_.wait().in_ending != 0) host_.tick(15);
  host_.command(KOVRA_COMMAND_FRAME_MULTIPLIER, 1);
  std::string early_logo, not_white, logo_changed;
  while (host_.engine_step() < step_at(logo.logo_from_ms + 1500) && host_.wait().in_ending != 0) {
    host_.tick(1);
    const int ms = ms_at(host_.engine_step());
    const std::uint32_t c = host_.pixel(logo.x, logo.y);
    const std::string at = colour_at(ms, "ms", c);
    if (ms > logo.white_from_ms + 400 && ms < logo.logo_from_ms - 100 && c != 0xFFFFFF && not_white.size() < 200)
      not_white += at;
    if (ms > logo.logo_from_ms + 400 && c != logo.rgb && logo_changed.size() < 200) logo_changed += at;
  }
  EXPECT_EQ(not_white, "") << "the screen is not white before the logo";
  EXPECT_EQ(logo_changed, "") << "the logo does not keep its colour after coming from white";
  EXPECT_EQ(host_.pixel(logo.x, logo.y), logo.rgb) << "the roll's closing screen shows no logo";
  host_.key(HID_RETURN);
}

inline void SessionPlayer::load_from_title() {
  start_from_bookmark_1();
  // A bookmark saved at the choice goes back to it; one that an ending reset starts the story.
  if (host_.wait().wait_kind == WaitKind::LINE_CHOICE) {
    frames(2);
    EXPECT_EQ(lit_options(), std::set<int>{});
  } else {
    EXPECT_EQ(host_.page_text().substr(0, SESSION_LINE_1.size()), SESSION_LINE_1);
  }
  expect_row_in_text_colour(0, 5);
}

inline void SessionPlayer::skip_to_choice_over_read_text() {
  if (host_.wait().wait_kind != WaitKind::LINE_CHOICE) {
    EXPECT_EQ(host_.command(KOVRA_COMMAND_SKIP_TO_CHOICE), KOVRA_OK);
    ASSERT_TRUE(host_.wait_for_kind(WaitKind::LINE_CHOICE, 600)) << "skip to choice did not reach the first choice";
  }
  answer_choice(3);
  skip_over_long_text(KOVRA_COMMAND_SKIP_TO_CHOICE);
}

}  // namespace kovra::test
