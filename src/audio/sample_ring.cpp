/*
 * Keeps the queued samples as one run from head_, or as two when they pass the end of the storage
 * and go on at its start; head_ and size_ alone define what is queued.
 */
#include "audio/sample_ring.h"

#include <algorithm>

namespace kovra {

SampleRing::SampleRing(std::size_t capacity) : data_(capacity) {}

void SampleRing::clear() {
  head_ = 0;
  size_ = 0;
}

bool SampleRing::push_back(std::span<const float> samples) {
  if (samples.size() > free_space()) return false;
  const std::size_t cap = data_.size();
  std::size_t tail = (head_ + size_) % (cap == 0 ? 1 : cap);
  // With capacity 8, head_ 6 and size_ 1, three samples split into one at index 7 and two from
  // index 0.
  const std::size_t first = std::min(samples.size(), cap - tail);
  std::copy_n(samples.data(), first, data_.data() + tail);
  std::copy_n(samples.data() + first, samples.size() - first, data_.data());
  size_ += samples.size();
  return true;
}

void SampleRing::copy_front_scaled(float* out, std::size_t n, float gain) const {
  n = std::min(n, size_);
  const std::size_t first = std::min(n, data_.size() - head_);
  const float* a = data_.data() + head_;
  for (std::size_t i = 0; i < first; ++i) out[i] = a[i] * gain;
  const float* b = data_.data();
  for (std::size_t i = first; i < n; ++i) out[i] = b[i - first] * gain;
}

void SampleRing::pop_front(std::size_t n) {
  n = std::min(n, size_);
  size_ -= n;
  // An emptied ring restarts at 0, which also keeps a zero capacity away from the modulo.
  head_ = size_ == 0 ? 0 : (head_ + n) % data_.size();
}

}  // namespace kovra
