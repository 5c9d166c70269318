#pragma once
// Recognises the games' bookmark file names ("mirelo3.dat", "dravoli12.dat", "palvane99.dat").

#include <cstdint>
#include <string_view>

namespace kovra {

struct SaveSlot {
  std::uint8_t game = 255;  ///< GameKind 0..2, or 255 when the name is no bookmark file name
  std::uint32_t slot = 0;   ///< 0..99; 0 when game is 255
  bool operator==(const SaveSlot&) const = default;
};

/// name is the last path component only; ASCII case is ignored. Never fails.
SaveSlot parse_save_slot_name(std::string_view name);

}  // namespace kovra
