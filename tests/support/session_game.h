#pragma once
// Game data for whole-session tests: a font whose glyphs are solid 24x24 squares (so that every
// pixel of a drawn character shows its colour), built from the characters a session shows.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding/text_codec.h"
#include "support/font_writer.h"
#include "support/picture_writer.h"
#include "support/vuskpack_writer.h"

namespace kovra::test {

class SessionFont {
 public:
  /// Every character of `texts`, each once, in order of first appearance; glyph j is entry j.
  explicit SessionFont(const std::vector<std::string_view>& texts) {
    for (std::string_view text : texts) {
      for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_length(static_cast<unsigned char>(text[i]));
        const std::string c(text.substr(i, n));
        i += n;
        if (glyph_of(c) == 0) characters_.push_back(c);
      }
    }
  }

  /// The glyph number of each character of utf8; throws for a character the font lacks.
  std::vector<std::uint16_t> glyphs(std::string_view utf8) const {
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
      const std::size_t n = utf8_length(static_cast<unsigned char>(utf8[i]));
      const std::uint16_t g = glyph_of(std::string(utf8.substr(i, n)));
      if (g == 0) throw std::invalid_argument("no glyph for " + std::string(utf8.substr(i, n)));
      out.push_back(g);
      i += n;
    }
    return out;
  }

  /// The font table: entry 0 the ideographic space, entry j the EUC-JP code of character j.
  std::vector<std::uint8_t> table() const {
    std::vector<std::uint16_t> codes = {0xA1A1};
    for (const std::string& c : characters_) {
      const std::string euc = encode_euc_jp(c);
      if (euc.size() != 2) throw std::invalid_argument("no two-byte code for " + c);
      codes.push_back(
          static_cast<std::uint16_t>(static_cast<unsigned char>(euc[0]) << 8 | static_cast<unsigned char>(euc[1])));
    }
    return write_font_table(codes, true);
  }

  /// The glyph set: one solid square per character (both packings store all-set bytes alike).
  std::vector<std::uint8_t> glyph_set() const { return std::vector<std::uint8_t>(72 * characters_.size(), 0xFF); }

 private:
  static std::size_t utf8_length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }
  std::uint16_t glyph_of(const std::string& c) const {
    for (std::size_t j = 0; j < characters_.size(); ++j)
      if (characters_[j] == c) return static_cast<std::uint16_t>(j + 1);
    return 0;
  }

  std::vector<std::string> characters_;
};

/// A QKG picture of w x h (w a multiple of 8) at (8 * left_units, top), every pixel `index`, in
/// 16 colours of its own (colour i a shade of blue, but 4 white), index 0 transparent.
inline std::vector<std::uint8_t> session_qkg(int w, int h, std::uint16_t left_units, std::uint16_t top,
                                             std::uint8_t index) {
  QkgPicture p;
  p.left_units = left_units;
  p.top = top;
  p.last_column = static_cast<std::uint16_t>(left_units + w / 8 - 1);
  p.last_row = static_cast<std::uint16_t>(top + h - 1);
  p.transparent = 0;
  for (std::uint8_t i = 0; i < 16; ++i)
    p.palette[i] = {static_cast<std::uint8_t>(i / 4), static_cast<std::uint8_t>(i / 2), i};
  p.palette[4] = {15, 15, 15};
  p.pixels.assign(static_cast<std::size_t>(w * h), index);
  return write_qkg(p);
}

/// An archive of `files`, topped up with fillers so that its key can be found.
inline void write_session_archive(const std::filesystem::path& path, const std::vector<PackFile>& files,
                                  std::uint32_t key_seed) {
  VuskPackWriter writer(random_vusk_key(key_seed));
  for (const PackFile& f : files) writer.add(f.name, f.bytes);
  writer.pad_entries();
  writer.write(path);
}

}  // namespace kovra::test
