/*
 * Admits a text with its character boxes into a bounded block list. The text is cut first and the
 * clusters are then checked against what is left, so a stored cluster's byte range always slices
 * the stored text at character boundaries. The id is cut next and looked up in the list, which
 * decides between replacing in place and appending. Both cuts and the cluster check rest on the
 * same boundary test.
 */
#include "core/text/layout_block.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kovra {

std::string_view layout_role_name(LayoutRole role) {
  static constexpr std::array<std::string_view, 4> NAMES = {"dialogue", "speaker", "choice", "ui"};
  const auto i = static_cast<std::size_t>(role);
  return i < NAMES.size() ? NAMES[i] : NAMES[3];
}

std::string_view writing_mode_name(WritingMode mode) {
  static constexpr std::array<std::string_view, 3> NAMES = {"ltr", "rtl", "vertical_rl"};
  const auto i = static_cast<std::size_t>(mode);
  return i < NAMES.size() ? NAMES[i] : NAMES[0];
}

bool is_char_boundary(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos == text.size()) return true;
  if (pos > text.size()) return false;
  const auto b = static_cast<std::uint8_t>(text[pos]);
  // 0x80 to 0xBF are the UTF-8 continuation bytes. In the bytes 61 C3 A9, position 1 is a boundary
  // and position 2 is not.
  return b < 0x80 || b > 0xBF;
}

namespace {

// The largest character boundary of `text` at or below `limit`.
std::size_t boundary_at_or_below(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  std::size_t pos = limit;
  while (pos > 0 && !is_char_boundary(text, pos)) --pos;
  return pos;
}

bool keep_cluster(const LayoutCluster& c, std::string_view text) {
  return c.start < c.end && c.end <= text.size() && is_char_boundary(text, c.start) &&
         is_char_boundary(text, c.end) && std::isfinite(c.x) && std::isfinite(c.y) &&
         std::isfinite(c.w) && std::isfinite(c.h);
}

std::vector<LayoutCluster> valid_clusters(std::vector<LayoutCluster> clusters, std::string_view text) {
  // Cut before filtering: cluster 2049 is lost even if earlier ones turn out invalid.
  if (clusters.size() > LAYOUT_MAX_CLUSTERS) clusters.resize(LAYOUT_MAX_CLUSTERS);
  std::erase_if(clusters, [text](const LayoutCluster& c) { return !keep_cluster(c, text); });
  for (LayoutCluster& c : clusters) {
    c.w = std::max(c.w, 1.0f);
    c.h = std::max(c.h, 1.0f);
  }
  return clusters;
}

}  // namespace

void record_text_block(std::vector<LayoutBlock>& blocks, std::string_view id, LayoutRole role,
                       WritingMode mode, std::string text, std::vector<LayoutCluster> clusters) {
  if (text.empty() || clusters.empty()) return;
  text.resize(boundary_at_or_below(text, LAYOUT_MAX_TEXT_BYTES));
  clusters = valid_clusters(std::move(clusters), text);
  if (clusters.empty()) return;
  // Two long ids that agree up to the cut therefore name the same block, and the later one
  // replaces the earlier.
  id = id.substr(0, boundary_at_or_below(id, LAYOUT_MAX_ID_BYTES));

  const auto same = std::find_if(blocks.begin(), blocks.end(),
                                 [id](const LayoutBlock& b) { return b.id == id; });
  if (same != blocks.end()) {
    same->role = role;
    same->writing_mode = mode;
    same->text = std::move(text);
    same->clusters = std::move(clusters);
    return;
  }
  // Tested after the search, so a full list still takes replacements.
  if (blocks.size() >= LAYOUT_MAX_BLOCKS) return;
  blocks.push_back(LayoutBlock{std::string(id), std::move(text), std::move(clusters), mode, role});
}

}  // namespace kovra
