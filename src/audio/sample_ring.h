#pragma once
// The music ring: a circular buffer of interleaved float samples whose storage is allocated once,
// so that neither the decode thread's appends nor the mixer's reads allocate.

#include <cstddef>
#include <span>
#include <vector>

namespace kovra {

class SampleRing {
 public:
  /// Allocates room for capacity samples; the ring never grows.
  explicit SampleRing(std::size_t capacity);

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return data_.size(); }
  std::size_t free_space() const { return data_.size() - size_; }
  bool empty() const { return size_ == 0; }

  void clear();
  /// Appends all samples at the back. Returns false and appends nothing when they do not fit.
  bool push_back(std::span<const float> samples);
  /// out[i] = sample i (from the front) * gain for i < n; n must not exceed size().
  void copy_front_scaled(float* out, std::size_t n, float gain) const;
  /// Removes min(n, size()) samples from the front.
  void pop_front(std::size_t n);

 private:
  std::vector<float> data_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace kovra
