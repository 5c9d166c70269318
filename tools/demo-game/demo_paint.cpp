/*
 * Paints into a buffer of one palette index per pixel, stored row by row from the top. Every shape
 * ends in set(), directly or through rect(), and set() alone does the clipping, so shapes may hang
 * over any edge. A later shape overwrites an earlier one, so callers draw from back to front.
 */
#include "demo_paint.h"

#include <array>
#include <cmath>
#include <numbers>

namespace kovra::demo {
namespace {

struct Letter {
  char c;
  std::array<std::string_view, 7> rows;
};

// The demo's own 5x7 capitals.
constexpr std::array<Letter, 15> LETTERS = {{
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
}};

// Matches the exact character; a space, a lower-case letter or an undrawn capital gives nullptr.
const Letter* find_letter(char c) {
  for (const Letter& letter : LETTERS) {
    if (letter.c == c) return &letter;
  }
  return nullptr;
}

}  // namespace

Painting::Painting(int width, int height, std::uint8_t fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

void Painting::set(int x, int y, std::uint8_t colour) {
  // This has to come before the casts below, which would turn a negative coordinate into a huge
  // index.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = colour;
}

void Painting::rect(int x, int y, int w, int h, std::uint8_t colour) {
  for (int v = y; v < y + h; ++v) {
    for (int u = x; u < x + w; ++u) set(u, v, colour);
  }
}

// Covers 2 * r + 1 pixels across, centre included, so a radius of 0 is one pixel and a negative
// one draws nothing.
void Painting::disc(int cx, int cy, int r, std::uint8_t colour) {
  for (int v = -r; v <= r; ++v) {
    for (int u = -r; u <= r; ++u) {
      if (u * u + v * v <= r * r) set(cx + u, cy + v, colour);
    }
  }
}

void Painting::sky(int top, int bottom, std::uint8_t first, int count) {
  const int span = bottom - top;
  if (span <= 0 || count <= 0) return;
  for (int v = top; v < bottom; ++v) {
    // Integer division keeps the band within 0..count - 1. With rows 0..359 and six bands, row 59
    // is in band 0, row 60 in band 1 and row 359 in band 5.
    const int band = (v - top) * count / span;
    rect(0, v, width_, 1, static_cast<std::uint8_t>(first + band));
  }
}

// Rows grow downwards, so a positive sine lowers the ridge. The period must not be zero.
void Painting::hills(int base, int amplitude, int period, int phase, std::uint8_t colour) {
  for (int u = 0; u < width_; ++u) {
    const double angle = 2.0 * std::numbers::pi * (u + phase) / period;
    const int top = base + static_cast<int>(std::lround(amplitude * std::sin(angle)));
    // A ridge below the picture makes the height negative, and rect() then draws nothing.
    rect(u, top, 1, height_ - top, colour);
  }
}

// Both the picture's width and below must be positive, as they are divisors here.
void Painting::stars(std::uint32_t seed, int count, int below, std::uint8_t colour) {
  std::uint32_t x = seed;
  for (int i = 0; i < count; ++i) {
    // A plain linear congruential step keeps the sky the same on every run.
    x = x * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after a short cycle, so they are shifted out before
    // the remainder is taken.
    const int u = static_cast<int>((x >> 8) % static_cast<std::uint32_t>(width_));
    x = x * 1664525u + 1013904223u;
    const int v = static_cast<int>((x >> 8) % static_cast<std::uint32_t>(below));
    set(u, v, colour);
  }
}

void Painting::text(int x, int y, std::string_view word, int scale, std::uint8_t colour) {
  for (char c : word) {
    if (const Letter* letter = find_letter(c)) {
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
          if (letter->rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] == '#') {
            rect(x + col * scale, y + row * scale, scale, scale, colour);
          }
        }
      }
    }
    // Five columns and one of gap. The step is taken for characters without a drawing too, which
    // is how a space gets its width.
    x += 6 * scale;
  }
}

void Painting::title(int y, std::string_view word, int scale, std::uint8_t colour, std::uint8_t shadow) {
  const int x = (width_ - text_width(word, scale)) / 2;
  // The shadow goes first so that the letters cover it. DEMO at scale 4 is 92 pixels wide, so on
  // 640 it starts at column 274 with its shadow 2 pixels off.
  text(x + scale / 2, y + scale / 2, word, scale, shadow);
  text(x, y, word, scale, colour);
}

int text_width(std::string_view word, int scale) {
  // The empty case is separate because the formula would give -scale for it.
  return word.empty() ? 0 : static_cast<int>(word.size()) * 6 * scale - scale;
}

}  // namespace kovra::demo
