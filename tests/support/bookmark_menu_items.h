#pragma once
// The title, bookmark and in-game menus that mirelo and dravoli show alike, item by item, and the
// check of a built menu against them; each game's test adds its own option counts and callbacks.
// Also the frame count between the answers a test gives to a run of menus.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/engine/engine_state.h"

namespace kovra::test {

struct MenuItemRow {
  std::string_view label;
  std::int32_t x, y, w, h, value;
};

struct MenuShape {
  std::vector<MenuItemRow> items;
  std::int32_t option_count;
  std::int32_t default_option;
  bool has_handler;
};

inline std::vector<MenuItemRow> title_menu_rows() {
  return {{"ゲームを始める", 236, 232, 168, 24, 1},
          {"しおりの初期化", 236, 264, 168, 24, 2},
          {"終了する", 272, 296, 96, 24, 3}};
}

inline std::vector<MenuItemRow> bookmark_slot_rows() {
  return {{"しおり　１", 260, 168, 120, 24, 1}, {"しおり　２", 260, 200, 120, 24, 2}, {"しおり　３", 260, 232, 120, 24, 3}};
}

/// The prompt line (16 characters centred on 640 pixels, not selectable) above the three slots.
inline std::vector<MenuItemRow> bookmark_initialise_rows() {
  return {{"初期化するしおりを選択して下さい", 128, 200, 384, 24, 0},
          {"しおり　１", 260, 232, 120, 24, 1},
          {"しおり　２", 260, 264, 120, 24, 2},
          {"しおり　３", 260, 296, 120, 24, 3}};
}

inline std::vector<MenuItemRow> start_over_rows() {
  return {{"初めから始める", 236, 168, 168, 24, 1}, {"続きから始める", 236, 200, 168, 24, 2}};
}

inline std::vector<MenuItemRow> ingame_menu_rows() {
  return {{"文字を消す", 260, 104, 120, 24, 1},   {"ロードする", 260, 136, 120, 24, 2},
          {"セーブする", 260, 168, 120, 24, 3},   {"シナリオ回想", 248, 200, 144, 24, 4},
          {"一つ前の選択肢に戻る", 200, 232, 240, 24, 5}, {"ゲーム終了", 260, 264, 120, 24, 6}};
}

/// The yes/no box under a message of `characters` characters centred on 640 pixels.
inline std::vector<MenuItemRow> confirm_rows(std::string_view message, std::int32_t characters) {
  return {{message, (640 - 24 * characters) / 2, 136, 24 * characters, 24, 0},
          {"よろしいですか？", 224, 168, 192, 24, 0},
          {"はい", 296, 232, 48, 24, 1},
          {"いいえ", 284, 264, 72, 24, 2}};
}

inline void expect_menu(const Menu& menu, const MenuShape& shape) {
  ASSERT_EQ(menu.items.size(), shape.items.size());
  for (std::size_t i = 0; i < shape.items.size(); ++i) {
    const MenuItem& got = menu.items[i];
    const MenuItemRow& want = shape.items[i];
    EXPECT_EQ(got.label, want.label) << i;
    EXPECT_EQ((std::array{got.x, got.y, got.w, got.h, got.value}),
              (std::array{want.x, want.y, want.w, want.h, want.value}))
        << i;
  }
  EXPECT_EQ(menu.option_count, shape.option_count);
  EXPECT_EQ(menu.default_option, shape.default_option);
  EXPECT_EQ(static_cast<bool>(menu.on_choice), shape.has_handler);
  EXPECT_FALSE(static_cast<bool>(menu.draw));
}

/// The frames between each answer (given on frame `answered[i]`) and the frame of the next, and after
/// the last one up to `presents`.
inline std::vector<std::uint64_t> frames_after_answers(const std::vector<std::uint64_t>& answered,
                                                       std::uint64_t presents) {
  std::vector<std::uint64_t> after;
  for (std::size_t i = 0; i < answered.size(); ++i) {
    after.push_back(i + 1 < answered.size() ? answered[i + 1] - answered[i] - 1 : presents - answered[i]);
  }
  return after;
}

}  // namespace kovra::test
