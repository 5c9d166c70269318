/*
 * Checks the LZSS unpacker in both stream forms, where the inverted form is the plain one with
 * each byte XORed with 0xFF. Source streams come from hand-made items, raw byte lists, the test
 * encoder or a seeded generator. They go through unpack(), which prefills dst so that bytes the
 * decoder left alone can be told from bytes it wrote. Results are compared with hand-worked bytes,
 * with the data that was encoded, or with reference_unpack(), a second decoder that keeps a real
 * ring.
 */
#include "pack/lzss.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "support/lzss_encoder.h"

namespace kovra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A hand-made stream: each item is a literal byte or a reference (ring position, length 3..18).
struct Item {
  bool literal;
  std::uint8_t byte = 0;
  unsigned pos = 0;
  unsigned len = 0;
};
Item lit(std::uint8_t b) { return {true, b}; }
Item ref(unsigned pos, unsigned len) { return {false, 0, pos, len}; }

// Packs items in groups of up to eight behind one flag byte, first item in the top bit, 1 for a
// literal and 0 for a reference. In a short last group the unused bits stay 0 and so look like
// references; a decoder has to stop there because the source has run out. A single literal 'z'
// becomes 80 7A.
Bytes stream(const std::vector<Item>& items, bool invert) {
  Bytes out;
  for (std::size_t i = 0; i < items.size(); i += 8) {
    std::uint8_t flags = 0;
    // The group's bytes wait here because the flag byte precedes them but is known only once all
    // its items are seen.
    Bytes body;
    for (std::size_t k = 0; k < 8 && i + k < items.size(); ++k) {
      const Item& it = items[i + k];
      if (it.literal) {
        flags |= static_cast<std::uint8_t>(0x80 >> k);
        body.push_back(it.byte);
      } else {
        // The low four bits of the position share a byte with the length less 3, and the upper
        // eight bits follow. ref(4078, 18) is position 0xFEE, giving EF FE. A length outside 3..18
        // would spill into the position bits or be cut.
        body.push_back(static_cast<std::uint8_t>((it.pos & 0xF) << 4 | (it.len - 3)));
        body.push_back(static_cast<std::uint8_t>(it.pos >> 4));
      }
    }
    out.push_back(flags);
    out.insert(out.end(), body.begin(), body.end());
  }
  // Inversion comes last so that it covers flag bytes, literals and references alike.
  if (invert)
    for (auto& b : out) b ^= 0xFF;
  return out;
}

// Not zero, so that an untouched byte of dst differs from a zero copied out of the fresh ring.
constexpr std::uint8_t FILL = 0xEE;

// The size of dst is the only output limit the decoder is given. If the source ends early, the
// tail of the result still holds the fill.
Bytes unpack(const Bytes& src, std::size_t size, bool inverted, std::uint8_t fill = FILL) {
  Bytes dst(size, fill);
  if (inverted)
    lzss_decompress(src, dst);
  else
    lzss_decompress_plain(src, dst);
  return dst;
}

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

Bytes join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Item> literals(const Bytes& bytes) {
  std::vector<Item> items;
  for (auto b : bytes) items.push_back(lit(b));
  return items;
}

std::vector<Item> join(std::vector<Item> a, const std::vector<Item>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Neighbouring bytes differ by 7, so a ring read that is one position off shows up. The values
// repeat every 256 bytes.
Bytes sequence(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return out;
}

struct StreamCase {
  // Serves as failure message and, through case_name(), as the test's name, so the texts must stay
  // distinct once punctuation and spaces become underscores.
  const char* what;
  std::vector<Item> items;
  std::size_t dst_size;
  Bytes expected;  // dst after unpacking into a dst filled with FILL
};

// Expected bytes are worked out from the ring: positions from 4078 on hold the output, every other
// position is still 0.
const StreamCase STREAM_CASES[] = {
    {"eight literals behind one flag byte", literals(text("ABCDEFGH")), 8, text("ABCDEFGH")},
    {"reference into the untouched ring gives zeros", {ref(0, 5)}, 5, Bytes(5, 0)},
    {"reference at the write position reads the untouched ring", {ref(4078, 3)}, 3, Bytes(3, 0)},
    {"reference one behind the write position repeats the last byte",
     {lit('X'), ref(4078, 4)},
     5,
     text("XXXXX")},
    {"longest reference is 18 bytes", {lit('a'), ref(4078, 18)}, 20, join(Bytes(19, 'a'), Bytes{FILL})},
    {"reference from the untouched ring into bytes it writes itself",
     {lit('a'), lit('b'), ref(4076, 5)},
     7,
     Bytes{'a', 'b', 0, 0, 'a', 'b', 0}},
    {"reference cut where dst ends", {lit('q'), ref(4078, 10)}, 4, text("qqqq")},
    {"reference across the ring's wrap", join(literals(text("abcdefghijklmnopqrst")), {ref(4094, 4)}), 24,
     text("abcdefghijklmnopqrstqrst")},
    {"reference 4096 back, where the ring is about to be written",
     join(literals(sequence(4096)), {ref(4078, 3)}), 4099, join(sequence(4096), sequence(3))},
    {"stream shorter than dst leaves the rest untouched", {lit('z')}, 3, Bytes{'z', FILL, FILL}},
    {"dst of length 0", {lit('z'), ref(4078, 3)}, 0, Bytes{}},
};

// Printed by what it checks, so that the test's name is the same in every build.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.what; }

class LzssStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(LzssStreams, BothFormsGiveTheExpectedBytes) {
  const auto& c = GetParam();
  EXPECT_EQ(unpack(stream(c.items, false), c.dst_size, false), c.expected) << c.what;
  EXPECT_EQ(unpack(stream(c.items, true), c.dst_size, true), c.expected) << c.what;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name: "dst of length 0"
// becomes "dst_of_length_0". The cast is needed because isalnum is undefined for negative char
// values.
std::string case_name(const char* what) {
  std::string name;
  for (const char* p = what; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Lzss, LzssStreams, testing::ValuesIn(STREAM_CASES),
                         [](const auto& info) { return case_name(info.param.what); });

struct RawCase {
  const char* what;
  Bytes src;  // archive form (inverted)
  std::size_t dst_size;
  Bytes expected;
};

// Written as raw bytes, these cases do not depend on stream(). For example 7F BE inverts to 80 41:
// a flag byte announcing one literal, then 'A'.
const RawCase RAW_CASES[] = {
    {"flag byte 00 inverts to FF: eight literals",
     {0x00, 0xBE, 0xBD, 0xBC, 0xBB, 0xBA, 0xB9, 0xB8, 0xB7},
     8,
     text("ABCDEFGH")},
    {"source ends after the first byte of a reference", {0x7F, 0xBE, 0xFE}, 4, Bytes{'A', FILL, FILL, FILL}},
    {"flag byte alone", {0x7F}, 2, Bytes{FILL, FILL}},
    {"empty source", {}, 2, Bytes{FILL, FILL}},
};

TEST(Lzss, RawStreamsInArchiveForm) {
  for (const auto& c : RAW_CASES) {
    EXPECT_EQ(unpack(c.src, c.dst_size, true), c.expected) << c.what;
    Bytes plain = c.src;
    for (auto& b : plain) b ^= 0xFF;
    EXPECT_EQ(unpack(plain, c.dst_size, false), c.expected) << c.what << " (plain form)";
  }
}

// Data kinds for the round trips, all from fixed seeds.
Bytes random_bytes(std::size_t n, std::uint32_t seed) {
  // The standard fixes the output of mt19937, so equal seeds give equal blocks. The round trips
  // rely on this to repeat a block by asking for seed 6 twice.
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Mixes data that compresses differently: slow gradient rows, flat 40-pixel blocks, and diagonal
// ramps of 100 to 115. With h = 200 the gradient covers rows 0 to 65 and runs from 16 to 26.
Bytes picture_like(std::size_t w, std::size_t h, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(w * h);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t v;
      if (y < h / 3)
        v = static_cast<std::uint8_t>(16 + y * 32 / h);  // sky gradient
      else if ((x / 40 + y / 40) % 2 == 0)
        v = 200;  // flat blocks
      else
        v = static_cast<std::uint8_t>(100 + (x + y) % 16);
      // On average one pixel in 16 is replaced, which breaks up long matches so that literals and
      // references alternate.
      if (rng() % 16 == 0) v = static_cast<std::uint8_t>(rng());  // noise
      out[y * w + x] = v;
    }
  }
  return out;
}

Bytes repeated_text(std::size_t n) {
  const std::string line = "The wind over the harbour carried the bell once more. ";
  Bytes out;
  while (out.size() < n) out.insert(out.end(), line.begin(), line.end());
  out.resize(n);
  return out;
}

struct RoundTrip {
  const char* what;
  Bytes data;
};

// Sizes of 4095, 4096 and 4097 straddle the ring length. In the last case the second copy starts
// 4000 bytes after the first, still within the ring's reach.
std::vector<RoundTrip> round_trips() {
  return {
      {"empty", {}},
      {"one byte", {0x42}},
      {"zeros from the start (references into the untouched ring)", Bytes(100000, 0)},
      {"one long run of another byte", Bytes(70000, 0xAB)},
      {"random bytes", random_bytes(20000, 1)},
      {"random bytes of one ring less one", random_bytes(4095, 2)},
      {"random bytes of one ring", random_bytes(4096, 3)},
      {"random bytes of one ring and one", random_bytes(4097, 4)},
      {"repeated text", repeated_text(30000)},
      {"picture-like", picture_like(320, 200, 5)},
      {"random block repeated far apart (references across the wrap)",
       join(join(random_bytes(3000, 6), random_bytes(1000, 7)), random_bytes(3000, 6))},
  };
}

TEST(Lzss, RoundTripsThroughTheEncoderInBothForms) {
  for (const auto& t : round_trips()) {
    EXPECT_EQ(unpack(test::lzss_encode(t.data), t.data.size(), true), t.data) << t.what;
    EXPECT_EQ(unpack(test::lzss_encode_plain(t.data), t.data.size(), false), t.data) << t.what;
    EXPECT_EQ(unpack(test::lzss_encode_literals_plain(t.data), t.data.size(), false), t.data) << t.what;
  }
}

TEST(Lzss, EncoderFindsReferences) {
  // Zeros match the untouched ring from the first byte: ceil(100000 / 18) = 5556 references of
  // 2 bytes and ceil(5556 / 8) = 695 flag bytes.
  EXPECT_EQ(test::lzss_encode(Bytes(100000, 0)).size(), 5556u * 2 + 695u);
  // One line of 54 literals, then references of 18 bytes.
  EXPECT_LT(test::lzss_encode(repeated_text(30000)).size(), 54u * 9 / 8 + 30000u / 18 * 2 * 9 / 8 + 8);
  const Bytes far = join(join(random_bytes(3000, 6), random_bytes(1000, 7)), random_bytes(3000, 6));
  // 4000 literals cost 4500 bytes with their flags, and the repeated 3000 bytes are allowed 750
  // more. Coding everything as literals would take 7875 bytes, so the bound of 5250 fails unless
  // the distant copy is found.
  EXPECT_LT(test::lzss_encode(far).size(), 4000u * 9 / 8 + 3000u / 4);
}

// Produced bytes are those equal to the data under two different fills; they must be a prefix, and
// the rest must still hold the fill.
std::size_t produced_prefix(const Bytes& src, const Bytes& data, bool inverted) {
  // One fill would not do: data bytes equal to it would count as produced though nobody wrote
  // them. No untouched byte can match the data under both 0x00 and 0xFF.
  const Bytes a = unpack(src, data.size(), inverted, 0x00);
  const Bytes b = unpack(src, data.size(), inverted, 0xFF);
  std::size_t n = 0;
  while (n < data.size() && a[n] == data[n] && b[n] == data[n]) ++n;
  for (std::size_t i = n; i < data.size(); ++i) {
    // The largest size_t reports a stray or wrong byte after the prefix; it cannot be mistaken for
    // a real length.
    if (a[i] != 0x00 || b[i] != 0xFF) return static_cast<std::size_t>(-1);
  }
  return n;
}

TEST(Lzss, EveryTruncatedSourceGivesAGrowingPrefix) {
  const Bytes data = join(picture_like(64, 40, 8), Bytes(300, 0));
  for (bool inverted : {false, true}) {
    const Bytes src = inverted ? test::lzss_encode(data) : test::lzss_encode_plain(data);
    std::size_t last = 0;
    // Runs up to and including the full length, so the last pass must yield the whole data.
    for (std::size_t len = 0; len <= src.size(); ++len) {
      const Bytes cut(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(len));
      const std::size_t n = produced_prefix(cut, data, inverted);
      ASSERT_NE(n, static_cast<std::size_t>(-1)) << "length " << len;
      // Equal is allowed because an added flag byte, or the first byte of a reference, produces
      // nothing yet.
      EXPECT_GE(n, last) << "length " << len;
      last = n;
    }
    EXPECT_EQ(last, data.size());
  }
}

TEST(Lzss, ShorterDstGetsThePrefix) {
  const Bytes data = repeated_text(5000);
  const Bytes src = test::lzss_encode(data);
  // 17 to 19 surround the longest reference, and 143 to 145 surround 8 * 18 = 144, the most that
  // one flag byte's items can give.
  for (std::size_t n : {0u, 1u, 2u, 17u, 18u, 19u, 143u, 144u, 145u, 4999u}) {
    const Bytes expected(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(unpack(src, n, true), expected) << n;
  }
}

// The unpacker written as plainly as possible: a real 4096-byte ring, one bit at a time.
Bytes reference_unpack(const Bytes& src, std::size_t size, bool inverted) {
  Bytes dst(size, FILL);
  std::vector<std::uint8_t> ring(4096, 0);
  // r is the ring's write position, starting 18 before its end; s counts source bytes read and d
  // bytes written.
  std::size_t r = 4078, s = 0, d = 0;
  // Does no bounds check of its own, so each caller first makes sure that enough source is left.
  auto next = [&] { return static_cast<std::uint8_t>(inverted ? src[s++] ^ 0xFF : src[s++]); };
  unsigned flags = 0, pending = 0;
  while (d < size) {
    if (pending == 0) {
      if (s == src.size()) break;
      flags = next();
      pending = 8;
    }
    const bool literal = (flags & 0x80) != 0;
    // Bits shifted above the low eight stay in the unsigned value but do no harm, since only 0x80
    // is tested.
    flags <<= 1;
    --pending;
    if (literal) {
      if (s == src.size()) break;
      dst[d++] = ring[r] = next();
      r = (r + 1) % 4096;
      continue;
    }
    // A reference with just one byte left gives no output at all. s never passes the source size,
    // so the subtraction cannot wrap.
    if (src.size() - s < 2) break;
    const unsigned b0 = next(), b1 = next();
    // EF FE gives 254 * 16 + 14 = 4078 and a length of 15 + 3 = 18. The largest possible value is
    // 4095, so p starts inside the ring.
    std::size_t p = b1 * 16 + (b0 >> 4);
    for (unsigned n = (b0 & 0x0F) + 3; n > 0 && d < size; --n) {
      // Copying one byte at a time lets a reference read bytes it has just written, which is how a
      // run grows from a single byte.
      const std::uint8_t c = ring[p];
      dst[d++] = ring[r] = c;
      r = (r + 1) % 4096;
      p = (p + 1) % 4096;
    }
  }
  return dst;
}

TEST(Lzss, ArbitraryBytesMatchAPlainRingDecoder) {
  // Random streams reach every branch (fast and careful paths, references anywhere in the ring,
  // cuts at either end); ASan watches the bounds while the bytes are compared.
  std::mt19937 rng(9);
  // The first 500 streams are short, so cuts at either end come often; later ones may give up to
  // 8999 bytes, enough to go round the ring more than twice.
  for (int i = 0; i < 3000; ++i) {
    const Bytes src = random_bytes(rng() % (i < 500 ? 64 : 2000), rng());
    const std::size_t size = rng() % (i < 500 ? 300 : 9000);
    for (bool inverted : {false, true}) {
      ASSERT_EQ(unpack(src, size, inverted), reference_unpack(src, size, inverted))
          << "stream " << i << (inverted ? " (archive form)" : " (plain form)");
    }
  }
}

TEST(Lzss, MaxOutputBoundsEveryStream) {
  // A stream of references only unpacks to the most bytes a stream of its size can give.
  for (std::size_t n : {0u, 1u, 17u, 1000u}) {
    // These references only ever copy zeros from the fresh ring. No output byte equals FILL, so
    // counting back over the fill finds the exact end.
    std::vector<Item> items(n, ref(4078, 18));
    const Bytes src = stream(items, true);
    // The 100 spare bytes leave room for output beyond the bound to show instead of being cut off
    // by dst.
    Bytes dst(lzss_max_output(src.size()) + 100, FILL);
    lzss_decompress(src, dst);
    std::size_t produced = dst.size();
    while (produced > 0 && dst[produced - 1] == FILL) --produced;
    // For n = 17 the source is 34 reference bytes and 3 flag bytes, and the output 306 bytes. The
    // seven unused flags of the last group must add nothing.
    EXPECT_EQ(produced, n * 18);
    EXPECT_LE(produced, lzss_max_output(src.size()));
  }
}

}  // namespace
}  // namespace kovra
