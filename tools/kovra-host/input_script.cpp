/*
 * Turns the text of an input script into a list of actions sorted by frame, or into the error of
 * its first bad line. parse_script splits the text into lines and words, parse_line checks one
 * line's words and fills one action, and the two name tables give the codes. A failed conversion
 * travels up as an empty optional; parse_line adds the reason and parse_script the place. Nothing
 * reaches the engine here: Run::apply_actions walks the finished list while the game runs.
 */
#include "kovra-host/input_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "kovra/kovra_plugin.h"

namespace kovra_host {

namespace {

// The size must match the list: an entry too many does not compile, and one too few leaves an
// empty name, which no script word equals. "up" and "down" are in KEYS as well, so the action word
// decides which table is asked.
constexpr std::array<std::pair<std::string_view, std::int32_t>, 20> COMMANDS = {{
    {"advance", KOVRA_COMMAND_ADVANCE},
    {"menu", KOVRA_COMMAND_MENU},
    {"skip_to_choice", KOVRA_COMMAND_SKIP_TO_CHOICE},
    {"skip_held", KOVRA_COMMAND_SKIP_HELD},
    {"auto_mode", KOVRA_COMMAND_AUTO_MODE},
    {"auto_speed", KOVRA_COMMAND_AUTO_SPEED},
    {"toggle_window", KOVRA_COMMAND_TOGGLE_WINDOW},
    {"up", KOVRA_COMMAND_UP},
    {"down", KOVRA_COMMAND_DOWN},
    {"choice", KOVRA_COMMAND_CHOICE},
    {"previous_choice", KOVRA_COMMAND_PREVIOUS_CHOICE},
    {"mute", KOVRA_COMMAND_MUTE},
    {"fps_limit", KOVRA_COMMAND_FPS_LIMIT},
    {"screenshot", KOVRA_COMMAND_SCREENSHOT},
    {"music_volume", KOVRA_COMMAND_MUSIC_VOLUME},
    {"sound_volume", KOVRA_COMMAND_SOUND_VOLUME},
    {"nothing", KOVRA_COMMAND_NOTHING},
    {"force_skip", KOVRA_COMMAND_FORCE_SKIP},
    {"frame_multiplier", KOVRA_COMMAND_FRAME_MULTIPLIER},
    {"leave", KOVRA_COMMAND_LEAVE},
}};

constexpr std::array<std::pair<std::string_view, std::int32_t>, 9> KEYS = {{
    {"return", KOVRA_KEY_RETURN},
    {"escape", KOVRA_KEY_ESCAPE},
    {"backspace", KOVRA_KEY_BACKSPACE},
    {"space", KOVRA_KEY_SPACE},
    {"up", KOVRA_KEY_UP},
    {"down", KOVRA_KEY_DOWN},
    {"pageup", KOVRA_KEY_PAGE_UP},
    {"pagedown", KOVRA_KEY_PAGE_DOWN},
    {"s", KOVRA_KEY_S},
}};

// Takes only a whole decimal number that fits T. from_chars skips no blanks and knows no plus
// sign, and it takes a minus only for a signed T, so "+5" fails, and so does "-1" as a frame
// number.
template <typename T>
std::optional<T> number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Without the end check "0x28" would pass as 0, because parsing stops at the x.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <std::size_t N>
std::optional<std::int32_t> lookup(const std::array<std::pair<std::string_view, std::int32_t>, N>& table,
                                   std::string_view name) {
  for (const auto& [n, value] : table) {
    if (n == name) return value;
  }
  return std::nullopt;
}

// A number is passed on without a range check; a code that the library refuses is reported by
// apply_actions during the run.
std::optional<std::int32_t> command_code(std::string_view word) {
  if (auto code = lookup(COMMANDS, word)) return code;
  return number<std::int32_t>(word);
}

std::optional<std::int32_t> key_usage(std::string_view word) {
  if (auto usage = lookup(KEYS, word)) return usage;
  // A single digit means the digit key, not a usage: "7" gives KOVRA_KEY_1 + 6, while "07" gives
  // usage 7.
  if (word.size() == 1 && word[0] >= '1' && word[0] <= '9') return KOVRA_KEY_1 + (word[0] - '1');
  const auto usage = number<std::int32_t>(word);
  // apply_actions casts the code to unsigned, so a negative one must not get through.
  if (usage && *usage >= 0 && *usage <= 0xFFFF) return usage;
  return std::nullopt;
}

// One line's action, or the reason it is bad.
std::pair<std::optional<ScriptAction>, std::string> parse_line(const std::vector<std::string>& w) {
  ScriptAction a;
  // w[0] needs at least one word; parse_script skips empty lines before calling.
  const auto frame = number<std::uint64_t>(w[0]);
  if (!frame) return {std::nullopt, "not a frame number: " + w[0]};
  a.frame = *frame;
  if (w.size() < 2) return {std::nullopt, "an action is needed after the frame number"};
  const std::string& action = w[1];
  if (action == "command") {
    a.kind = ScriptAction::Kind::COMMAND;
    if (w.size() < 3 || w.size() > 4) return {std::nullopt, "command takes a name or code and an optional argument"};
    const auto code = command_code(w[2]);
    if (!code) return {std::nullopt, "unknown command " + w[2]};
    a.code = *code;
    if (w.size() == 4) {
      const auto argument = number<std::int32_t>(w[3]);
      if (!argument) return {std::nullopt, "not a whole number: " + w[3]};
      a.argument = *argument;
    }
    return {a, ""};
  }
  if (action == "click") {
    a.kind = ScriptAction::Kind::CLICK;
    if (w.size() != 4) return {std::nullopt, "click takes X and Y"};
    const auto x = number<std::int32_t>(w[2]);
    const auto y = number<std::int32_t>(w[3]);
    if (!x || !y || *x < 0 || *y < 0) return {std::nullopt, "click takes frame pixels X and Y (0 or more)"};
    a.x = static_cast<float>(*x);
    a.y = static_cast<float>(*y);
    return {a, ""};
  }
  if (action == "key") {
    a.kind = ScriptAction::Kind::KEY;
    if (w.size() != 3) return {std::nullopt, "key takes one key name or usage"};
    const auto usage = key_usage(w[2]);
    if (!usage) return {std::nullopt, "unknown key " + w[2]};
    a.code = *usage;
    return {a, ""};
  }
  return {std::nullopt, "unknown action " + action + " (command, click or key)"};
}

}  // namespace

ParsedScript parse_script(const std::string& text, const std::string& name) {
  ParsedScript out;
  std::istringstream lines(text);
  std::string line;
  // Blank and comment lines count too, so the number in an error matches the script file.
  for (int number = 1; std::getline(lines, line); ++number) {
    std::istringstream words_in(line);
    std::vector<std::string> words;
    // A word that starts with '#' begins a comment.
    for (std::string w; words_in >> w && w[0] != '#';) words.push_back(w);
    if (words.empty()) continue;
    auto [action, error] = parse_line(words);
    if (!action) {
      // The good lines before the bad one are dropped: a script is taken whole or not at all.
      out.actions.clear();
      out.error = name + ":" + std::to_string(number) + ": " + error;
      return out;
    }
    out.actions.push_back(*action);
  }
  // apply_actions stops at the first action that is not due, so an early frame behind a later one
  // would be applied late. The stable sort keeps line order within a frame: lines for frames 30,
  // 10 and 30 run as the second, first and third.
  std::stable_sort(out.actions.begin(), out.actions.end(),
                   [](const ScriptAction& a, const ScriptAction& b) { return a.frame < b.frame; });
  return out;
}

}  // namespace kovra_host
