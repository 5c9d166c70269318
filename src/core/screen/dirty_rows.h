#pragma once
// Which pixels of a frame may have changed, kept as one span of columns per row: what a drawing
// call, a present or a commit touched, so that the next copy of the frame copies only that. A span
// is the bounding span of everything marked in its row; marking more than changed is always safe,
// marking less never is.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kovra {

class DirtyRows {
 public:
  DirtyRows() = default;
  /// Nothing marked, for a frame of width x height (no rows when either is not positive).
  DirtyRows(std::int32_t width, std::int32_t height)
      : rows_(width > 0 && height > 0 ? static_cast<std::size_t>(height) : 0, Span{width, 0}),
        width_(width > 0 ? width : 0) {}

  /// Marks the rectangle [x0, x1) x [y0, y1), clipped to the frame.
  void add(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    const std::int64_t h = static_cast<std::int64_t>(rows_.size());
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, width_);
    y1 = std::min<std::int64_t>(y1, h);
    if (x0 >= x1 || y0 >= y1) return;
    for (std::int64_t y = y0; y < y1; ++y) {
      Span& s = rows_[static_cast<std::size_t>(y)];
      s.x0 = std::min(s.x0, static_cast<std::int32_t>(x0));
      s.x1 = std::max(s.x1, static_cast<std::int32_t>(x1));
    }
    top_ = empty() ? static_cast<std::int32_t>(y0) : std::min(top_, static_cast<std::int32_t>(y0));
    bottom_ = std::max(bottom_, static_cast<std::int32_t>(y1));
  }

  void add_all() { add(0, 0, width_, static_cast<std::int64_t>(rows_.size())); }

  void add(const DirtyRows& other) {
    other.for_each([this](std::int32_t y, std::int32_t x0, std::int32_t x1) { add(x0, y, x1, y + 1); });
  }

  /// Unmarks whole rows [y0, y1).
  void clear_rows(std::int32_t y0, std::int32_t y1) {
    y0 = std::max(y0, top_);
    y1 = std::min(y1, bottom_);
    for (std::int32_t y = y0; y < y1; ++y) rows_[static_cast<std::size_t>(y)] = Span{width_, 0};
  }

  void clear() {
    clear_rows(top_, bottom_);
    top_ = bottom_ = 0;
  }

  bool empty() const { return top_ >= bottom_; }

  /// Whether anything of row y is marked.
  bool row_marked(std::int32_t y) const {
    return y >= top_ && y < bottom_ && rows_[static_cast<std::size_t>(y)].x0 < rows_[static_cast<std::size_t>(y)].x1;
  }

  /// f(y, x0, x1) for every row with a marked span, top row first.
  template <typename F>
  void for_each(F&& f) const {
    for (std::int32_t y = top_; y < bottom_; ++y) {
      const Span& s = rows_[static_cast<std::size_t>(y)];
      if (s.x0 < s.x1) f(y, s.x0, s.x1);
    }
  }

 private:
  struct Span {
    std::int32_t x0;
    std::int32_t x1;
  };
  std::vector<Span> rows_;
  std::int32_t width_ = 0;
  // Rows outside [top_, bottom_) hold no span.
  std::int32_t top_ = 0;
  std::int32_t bottom_ = 0;
};

}  // namespace kovra
