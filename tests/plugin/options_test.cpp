/*
 * Checks the parsers that turn the host's option texts into engine values, each against a table of
 * inputs and wanted results. The word parsers return an empty optional for text they do not
 * understand, which callers can tell apart from a real false or 0. The last test feeds whole JSON
 * documents, where a value of the wrong type counts as not given and a document that does not
 * parse gives the defaults.
 */
#include "plugin/options.h"

#include <gtest/gtest.h>

#include <string>

namespace kovra::test {
namespace {

// Case is ignored and blanks are trimmed, including the ideographic space U+3000 and the no-break
// space U+00A0. Only whole words count, so "y" and "true!" are unknown rather than true.
TEST(Options, BoolWords) {
  const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
      {"1", true},     {"TRUE", true},   {" yes\t", true},   {"\u3000On\u00a0", true}, {"0", false},
      {"False", false}, {"no", false},   {"OFF", false},     {"", std::nullopt},       {"  ", std::nullopt},
      {"2", std::nullopt}, {"y", std::nullopt}, {"true!", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_bool_word(text), want) << text;
}

// Numbers are clamped to 10..1000, so "+5" and "-40" both give 10 and "5000" gives 1000. One past
// the 32-bit range, 2147483648, is refused instead of clamped.
TEST(Options, AutoSpeedWordsAndNumbers) {
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
      {"slow", 200},  {" Normal ", 100}, {"default", 100}, {"FAST", 50},   {"250", 250},
      {"+5", 10},     {"-40", 10},       {"5000", 1000},   {"2147483648", std::nullopt},
      {"", std::nullopt}, {"1.5", std::nullopt}, {"+-3", std::nullopt}, {"quick", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_auto_speed(text), want) << text;
}

// The result is per mille, 0 to 1000, and the way a number is written matters. The integer "1" is
// 1 per cent and gives 10, but "1.0" is a fraction and gives 1000. Above 1 a decimal is per cent,
// so "2.5e1" gives 250; above 100 both forms are per mille, so "100.5" rounds to 101. Halves round
// up: "0.0005" is 0.5 per mille and gives 1.
TEST(Options, VolumesArePerCentPerMilleOrFractions) {
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
      {"1", 10},       {"1.0", 1000},  {"0.25", 250},  {"-4", 0},      {"5000", 1000}, {"100", 1000},
      {"100.0", 1000}, {"100.5", 101}, {"101", 101},   {" 40 ", 400},  {"0", 0},       {"+7", 70},
      {"2.5e1", 250},  {"0.0005", 1},  {"0.0004", 0},  {"9223372036854775808", 1000},
      {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt}, {"loud", std::nullopt}, {"1,5", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_volume(text), want) << text;
}

// Case is ignored but blanks are not trimmed, unlike in the option words, so " palvane" is
// unknown. 0 stands for an unknown id, and null is allowed.
TEST(Options, GameIds) {
  const std::vector<std::pair<const char*, std::uint32_t>> cases = {
      {"mirelo", 1}, {"MIRELLO", 1}, {"gosr1", 1}, {"Dravoli", 2}, {"GOSR2", 2}, {"PAL VANE", 3},
      {"palvane", 3}, {"gosr3", 3},  {" palvane", 0}, {"", 0},     {"\xff", 0},  {nullptr, 0},
  };
  for (const auto& [id, want] : cases) EXPECT_EQ(game_number_from_id(id), want) << (id ? id : "null");
}

// The defaults are what a document that sets nothing must give. The optional fields keep "not
// given" apart from a value, so that later code can leave its own setting alone.
struct OptionsCase {
  const char* json;
  std::uint32_t flags = 0;
  std::int32_t start_scn = -1;
  std::uint64_t seed = 0;
  std::optional<std::int32_t> auto_speed;
  std::optional<std::int32_t> music;
  std::optional<bool> tracking;
};

// The trailing defaults let a table row stop at the field it is about; the fields left out are
// still compared.
OptionsCase row(const char* json, std::uint32_t flags = 0, std::int32_t start_scn = -1, std::uint64_t seed = 0,
                std::optional<std::int32_t> auto_speed = std::nullopt, std::optional<std::int32_t> music = std::nullopt,
                std::optional<bool> tracking = std::nullopt) {
  return OptionsCase{json, flags, start_scn, seed, auto_speed, music, tracking};
}

// Flags take JSON booleans only, so the string "false" changes nothing. An integer start_scn keeps
// its low 32 bits: 4294967297 is 2^32 + 1 and gives 1, while a value beyond 64 signed bits falls
// back to -1. The seed uses all 64 unsigned bits. A boolean text_layout_tracking wins over
// in_game_text_selection, which counts only when the first is absent or no boolean. One invalid
// UTF-8 byte discards the whole document, including its valid "demo".
TEST(Options, TheOptionsDocument) {
  const std::vector<OptionsCase> cases = {
      row(R"({"effects":false,"demo":true})", 9),
      row(R"({"effects":"false"})", 0),
      row(R"({"background_effects":false,"click_finishes_page":false,"demo":false})", 6),
      row(R"({"start_scn":12})", 0, 12),
      row(R"({"start_scn":12.0})", 0, -1),
      row(R"({"start_scn":-3})", 0, -3),
      row(R"({"start_scn":4294967297})", 0, 1),
      row(R"({"start_scn":9223372036854775808})", 0, -1),
      row(R"({"seed":0})", 0, -1, 0),
      row(R"({"seed":-5})", 0, -1, 0),
      row(R"({"seed":18446744073709551615})", 0, -1, 18446744073709551615ull),
      row(R"({"seed":1.5})", 0, -1, 0),
      row(R"({"auto_speed":"fast"})", 0, -1, 0, 50),
      row(R"({"auto_speed":5})", 0, -1, 0, 10),
      row(R"({"auto_speed":250.0})", 0, -1, 0, std::nullopt),
      row(R"({"auto_speed":-7})", 0, -1, 0, 10),
      row(R"({"music_volume":1})", 0, -1, 0, std::nullopt, 10),
      row(R"({"music_volume":1.0})", 0, -1, 0, std::nullopt, 1000),
      row(R"({"music_volume":0.25})", 0, -1, 0, std::nullopt, 250),
      row(R"({"music_volume":-4})", 0, -1, 0, std::nullopt, 0),
      row(R"({"music_volume":5000})", 0, -1, 0, std::nullopt, 1000),
      row(R"({"music_volume":" 30 "})", 0, -1, 0, std::nullopt, 300),
      row(R"({"music_volume":true})", 0, -1, 0, std::nullopt, std::nullopt),
      row(R"({"text_layout_tracking":1,"in_game_text_selection":false})", 0, -1, 0, std::nullopt, std::nullopt, false),
      row(R"({"text_layout_tracking":true,"in_game_text_selection":false})", 0, -1, 0, std::nullopt, std::nullopt, true),
      row(R"([{"demo":true}])"),
      row(R"({"demo":true)"),
      row("{"),
      row(""),
      row("{\"demo\":true,\"x\":\"\xff\"}"),
  };
  for (const OptionsCase& c : cases) {
    const ParsedOptions o = parse_options(c.json);
    EXPECT_EQ(o.flags, c.flags) << c.json;
    EXPECT_EQ(o.start_scn, c.start_scn) << c.json;
    EXPECT_EQ(o.seed, c.seed) << c.json;
    EXPECT_EQ(o.auto_speed, c.auto_speed) << c.json;
    EXPECT_EQ(o.music_volume, c.music) << c.json;
    EXPECT_EQ(o.text_layout_tracking, c.tracking) << c.json;
  }
  EXPECT_EQ(parse_options(nullptr).flags, 0u);
}

}  // namespace
}  // namespace kovra::test
