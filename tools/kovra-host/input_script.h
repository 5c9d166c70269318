#pragma once
// The input script of the stand-in host: one action a line, "FRAME ACTION ...", so that a run can
// be driven through menus and choices and repeated exactly. A word that starts with '#' begins a
// comment up to the end of its line.

#include <cstdint>
#include <string>
#include <vector>

namespace kovra_host {

struct ScriptAction {
  enum class Kind { COMMAND, CLICK, KEY };
  std::uint64_t frame = 0;  ///< applied after this many frames have run
  Kind kind = Kind::COMMAND;
  std::int32_t code = 0;      ///< the command code or the key's USB HID usage
  std::int32_t argument = 0;  ///< the command's argument
  float x = 0;
  float y = 0;
};

/// The actions of a script text in the order they are applied (by frame, then by line), or the
/// error text "{name}:{line}: {what}" of the first bad line.
struct ParsedScript {
  std::vector<ScriptAction> actions;
  std::string error;
};

ParsedScript parse_script(const std::string& text, const std::string& name);

}  // namespace kovra_host
