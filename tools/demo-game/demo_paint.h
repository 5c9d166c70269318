#pragma once
// A tiny indexed painter for the demo pictures: rectangles, discs, sky bands, rolling hills, a
// sprinkle of stars and block letters of a 5x7 alphabet drawn for the demo.

#include <cstdint>
#include <string_view>
#include <vector>

namespace kovra::demo {

class Painting {
 public:
  /// A width x height picture with every pixel `fill`.
  Painting(int width, int height, std::uint8_t fill);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  /// Every drawing operation clips to the picture.
  void rect(int x, int y, int w, int h, std::uint8_t colour);
  void disc(int cx, int cy, int r, std::uint8_t colour);
  /// Rows top..bottom-1 in `count` equal bands of colours first, first + 1, ...
  void sky(int top, int bottom, std::uint8_t first, int count);
  /// Fills everything below the curve base + amplitude * sin(2 pi (x + phase) / period).
  void hills(int base, int amplitude, int period, int phase, std::uint8_t colour);
  /// `count` single pixels at fixed pseudo-random places above row `below`.
  void stars(std::uint32_t seed, int count, int below, std::uint8_t colour);
  /// Block letters (A C D E I K L M N O P R S T V and space), each pixel a scale x scale square.
  void text(int x, int y, std::string_view word, int scale, std::uint8_t colour);
  /// text with a shadow shifted by `scale / 2` down and right, centred on the picture's width.
  void title(int y, std::string_view word, int scale, std::uint8_t colour, std::uint8_t shadow);

 private:
  void set(int x, int y, std::uint8_t colour);

  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

/// Width in pixels of text(word, scale): 6 * scale a letter, minus the last gap.
int text_width(std::string_view word, int scale);

}  // namespace kovra::demo
