#pragma once
// The text layout's data model: blocks of on-screen text with one box per drawn character, and the
// rule by which a block enters a block list (limits, cuts, replacement by id).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

inline constexpr std::size_t LAYOUT_MAX_BLOCKS = 64;
inline constexpr std::size_t LAYOUT_MAX_CLUSTERS = 2048;
inline constexpr std::size_t LAYOUT_MAX_TEXT_BYTES = 8192;
inline constexpr std::size_t LAYOUT_MAX_ID_BYTES = 64;

enum class LayoutRole : std::uint8_t { DIALOGUE = 0, SPEAKER = 1, CHOICE = 2, UI = 3 };
enum class WritingMode : std::uint8_t { LTR = 0, RTL = 1, VERTICAL_RL = 2 };

/// "dialogue", "speaker", "choice", "ui"; a value outside 0..3 reads as "ui".
std::string_view layout_role_name(LayoutRole role);
/// "ltr", "rtl", "vertical_rl"; a value outside 0..2 reads as "ltr".
std::string_view writing_mode_name(WritingMode mode);

/// One drawn character: its UTF-8 bytes [start, end) in the block's text and its box in canvas pixels.
struct LayoutCluster {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;

  friend bool operator==(const LayoutCluster&, const LayoutCluster&) = default;
};

struct LayoutBlock {
  std::string id;    ///< at most 64 bytes, distinct within a list
  std::string text;  ///< UTF-8, at most 8192 bytes
  std::vector<LayoutCluster> clusters;  ///< at most 2048
  WritingMode writing_mode = WritingMode::LTR;
  LayoutRole role = LayoutRole::DIALOGUE;

  friend bool operator==(const LayoutBlock&, const LayoutBlock&) = default;
};

/// The engine's record of an interface string drawn on screen has exactly a block's fields.
using OverlayItem = LayoutBlock;

/// One frame's text layout. Owned by whoever holds it; publishing moves it into a store.
struct TextLayoutSnapshot {
  std::vector<LayoutBlock> blocks;  ///< at most 64 when built through record_text_block
  std::uint32_t canvas_width = 0;
  std::uint32_t canvas_height = 0;
};

/// True at 0, at text.size(), and before any byte that is not a UTF-8 continuation byte.
bool is_char_boundary(std::string_view text, std::size_t pos);

/// Adds a block to `blocks`, or replaces the role, mode, text and clusters of the block with the same
/// id (keeping its place), or records nothing: an empty text, no valid cluster, or a 65th id. Cuts the
/// text to 8192 bytes and the id to 64 bytes at character boundaries, looks at the first 2048
/// clusters only, drops clusters that are empty, out of the (cut) text, off character boundaries or
/// not finite, and widens w and h to at least 1. Never fails.
void record_text_block(std::vector<LayoutBlock>& blocks, std::string_view id, LayoutRole role,
                       WritingMode mode, std::string text, std::vector<LayoutCluster> clusters);

}  // namespace kovra
