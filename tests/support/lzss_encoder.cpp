#include "support/lzss_encoder.h"

#include <algorithm>

namespace kovra::test {
namespace {

constexpr std::size_t RING = 4096;
constexpr std::size_t START = 4078;
constexpr std::size_t MIN_MATCH = 3;
constexpr std::size_t MAX_MATCH = 18;
constexpr std::size_t HASH_SIZE = 1 << 14;
constexpr int MAX_CHAIN = 256;
constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// Groups items behind flag bytes, eight to a flag, most significant bit first.
class FlagWriter {
 public:
  void literal(std::uint8_t b) {
    begin_item(true);
    out_.push_back(b);
  }
  void reference(std::size_t ring_pos, std::size_t length) {
    begin_item(false);
    out_.push_back(static_cast<std::uint8_t>(((ring_pos & 0x0F) << 4) | (length - MIN_MATCH)));
    out_.push_back(static_cast<std::uint8_t>(ring_pos >> 4));
  }
  std::vector<std::uint8_t> finish() { return std::move(out_); }

 private:
  void begin_item(bool literal) {
    if (bit_ == 0) {
      flag_at_ = out_.size();
      out_.push_back(0);
      bit_ = 0x80;
    }
    if (literal) out_[flag_at_] |= static_cast<std::uint8_t>(bit_);
    bit_ >>= 1;
  }
  std::vector<std::uint8_t> out_;
  std::size_t flag_at_ = 0;
  unsigned bit_ = 0;
};

// The decoder's ring seen as one stream: RING zero bytes (the untouched ring) followed by the data.
// Output byte t sits at stream index RING + t and at ring position (START + t) % RING; a reference
// reaching back D bytes (1..4096) reads ring position (START + t - D) % RING, which holds stream
// byte RING + t - D: a zero of the untouched ring when that index is below RING.
class Matcher {
 public:
  explicit Matcher(std::span<const std::uint8_t> data)
      : stream_(RING + data.size(), 0), head_(HASH_SIZE, NONE), prev_(RING + data.size(), NONE) {
    std::copy(data.begin(), data.end(), stream_.begin() + RING);
    for (std::size_t i = 0; i < RING; ++i) insert(i);
  }

  // Longest match for stream index i: (distance, length); length 0 when none of 3 or more.
  std::pair<std::size_t, std::size_t> find(std::size_t i) const {
    const std::size_t limit = std::min(MAX_MATCH, stream_.size() - i);
    if (limit < MIN_MATCH) return {0, 0};
    std::size_t best_len = 0;
    std::size_t best_dist = 0;
    int chain = MAX_CHAIN;
    for (std::size_t q = head_[hash(i)]; q != NONE && i - q <= RING && chain-- > 0; q = prev_[q]) {
      std::size_t len = 0;
      while (len < limit && stream_[q + len] == stream_[i + len]) ++len;
      if (len > best_len) {
        best_len = len;
        best_dist = i - q;
        if (len == limit) break;
      }
    }
    return best_len >= MIN_MATCH ? std::pair{best_dist, best_len} : std::pair<std::size_t, std::size_t>{0, 0};
  }

  void insert(std::size_t i) {
    if (i + MIN_MATCH > stream_.size()) return;
    const std::size_t h = hash(i);
    prev_[i] = head_[h];
    head_[h] = i;
  }

  std::uint8_t at(std::size_t i) const { return stream_[i]; }
  std::size_t size() const { return stream_.size(); }

 private:
  std::size_t hash(std::size_t i) const {
    if (i + MIN_MATCH > stream_.size()) return 0;
    const std::uint32_t v = stream_[i] | (stream_[i + 1] << 8) | (stream_[i + 2] << 16);
    return ((v * 2654435761u) >> 18) & (HASH_SIZE - 1);
  }
  std::vector<std::uint8_t> stream_;
  std::vector<std::size_t> head_;
  std::vector<std::size_t> prev_;
};

}  // namespace

std::vector<std::uint8_t> lzss_encode_plain(std::span<const std::uint8_t> data) {
  Matcher m(data);
  FlagWriter w;
  std::size_t i = RING;
  while (i < m.size()) {
    const auto [dist, len] = m.find(i);
    if (len == 0) {
      w.literal(m.at(i));
      m.insert(i++);
      continue;
    }
    const std::size_t t = i - RING;
    w.reference((START + t + RING - dist) % RING, len);
    for (std::size_t k = 0; k < len; ++k) m.insert(i++);
  }
  return w.finish();
}

std::vector<std::uint8_t> lzss_encode(std::span<const std::uint8_t> data) {
  auto out = lzss_encode_plain(data);
  for (auto& b : out) b ^= 0xFF;
  return out;
}

std::vector<std::uint8_t> lzss_encode_literals_plain(std::span<const std::uint8_t> data) {
  FlagWriter w;
  for (std::uint8_t b : data) w.literal(b);
  return w.finish();
}

}  // namespace kovra::test
