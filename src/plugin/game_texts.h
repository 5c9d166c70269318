#pragma once
// The texts by which the host documents name the three games, indexed by GameKind.

#include <array>
#include <string_view>

#include "kovra/kovra_plugin.h"

namespace kovra {

inline constexpr std::array<std::string_view, 3> GAME_VARIANT_IDS = {"gosr1", "gosr2", "gosr3"};
inline constexpr std::array<std::string_view, 3> GAME_TITLES = {"mirelo", "dravoli", "Pal Vane"};
inline constexpr std::array<std::string_view, 3> GAME_FULL_TITLES = {
    "Gosr Series 1 \"MIRELLO\"", "Gosr Series 2 \"DRAVOLI\"", "Gosr Series 3 \"Pal Vane\""};
inline constexpr std::array<std::string_view, 3> GAME_SAVE_PREFIXES = {"mirelo", "dravoli", "palvane"};

inline constexpr std::string_view ENGINE_ID = KOVRA_ENGINE_ID;
inline constexpr const char* ENGINE_TAG = KOVRA_ENGINE_ID;  ///< the same, as the C string the host sees

/// The names of the "WaitKind" values in the documents.
inline constexpr std::array<std::string_view, 7> WAIT_KIND_NAMES = {
    "jingle", "opening", "main", "menu", "wait_key", "wait_page", "wait_select"};

}  // namespace kovra
