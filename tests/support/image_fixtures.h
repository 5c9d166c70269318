#pragma once
// Small images for raster tests.
#include <cstddef>
#include <cstdint>

#include "core/image/indexed_image.h"

namespace kovra::test {

/// An image whose pixel (u, v) holds base + v * width + u (mod 256), so every pixel is telling.
inline IndexedImage numbered_image(int w, int h, int base = 1) {
  IndexedImage img;
  img.width = w;
  img.height = h;
  img.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    img.pixels[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(base) + i);
  }
  return img;
}

}  // namespace kovra::test
