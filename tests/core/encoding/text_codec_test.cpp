/*
 * Compares the EUC-JP, UTF-8 and UTF-16 decoders and the EUC-JP encoder with tables of bytes and
 * characters. Expected code points go through utf8_of, and both sides are compared as hex, so a
 * failure prints bytes instead of unreadable text. The decoders that take only bytes share
 * check_decoder; UTF-16 needs a byte order too and has its own loop. The last tests join encoder
 * and decoder, ending with a sweep over the whole two-byte code range.
 */
#include "core/encoding/text_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovra {
namespace {

using ByteList = std::vector<std::uint8_t>;

// UTF-8 of the expected characters, built here so that expectations do not rest on the codec.
std::string utf8_of(std::u32string_view cps) {
  // There is no check for surrogates here: one would come out as three bytes that are not valid
  // UTF-8. Expected strings therefore have to spell an error as U+FFFD.
  std::string out;
  for (char32_t c : cps) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // For U+3042 the top four bits give E3, the middle six give 81 and the low six give 82.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string hex(std::string_view s) {
  std::string out;
  // The unsigned type matters: with a signed char, a byte of 80 or more would make c >> 4 a
  // negative index into DIGITS.
  for (unsigned char c : s) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    if (!out.empty()) out += ' ';
    out += DIGITS[c >> 4];
    out += DIGITS[c & 0xF];
  }
  return out;
}

// The iterators select the range constructor, so the bytes are copied one for one, zeros included.
std::string text_of(const ByteList& bytes) { return {bytes.begin(), bytes.end()}; }

// One table row; what is printed when the row fails.
struct DecodeCase {
  const char* what;
  ByteList input;
  std::u32string expected;
};

// U+FFFD, the replacement character. How often it occurs in an expected string fixes how many
// errors the decoder must report, not just that it noticed one.
constexpr char32_t R = 0xFFFD;

// EXPECT lets the remaining rows run after a mismatch. The function pointer admits only decoders
// whose sole parameter is the bytes.
void check_decoder(const std::vector<DecodeCase>& cases, std::string (*decode)(Bytes)) {
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(hex(decode(c.input)), hex(utf8_of(c.expected))) << c.what;
  }
}

// A mark is removed once and settles the decoder for all that follows; without one the bytes are
// read as EUC-JP. So A4 A2 alone is one hiragana, but after EF BB BF it is two stray UTF-8 bytes
// and gives two replacements. FE FF after a little-endian mark is the code unit FFFE, not a switch
// of byte order.
TEST(DecodeText, ByteOrderMarkChoosesTheDecoderOnce) {
  check_decoder(
      {
          {"empty input", {}, U""},
          {"UTF-8 mark alone", {0xEF, 0xBB, 0xBF}, U""},
          {"UTF-16LE mark", {0xFF, 0xFE, 0x41, 0x00}, U"A"},
          {"UTF-16BE mark", {0xFE, 0xFF, 0x00, 0x41}, U"A"},
          {"UTF-16LE mark alone", {0xFF, 0xFE}, U""},
          // Two bytes of the UTF-8 mark are no mark: they are one JIS X 0208 character.
          {"EF BB is EUC-JP", {0xEF, 0xBB}, U"\u93E4"},
          {"lone A4", {0xA4}, {R}},
          {"hiragana a", {0xA4, 0xA2}, U"\u3042"},
          {"UTF-8 after its mark", {0xEF, 0xBB, 0xBF, 0xE3, 0x81, 0x82}, U"\u3042"},
          {"EUC-JP after a UTF-8 mark is bad UTF-8", {0xEF, 0xBB, 0xBF, 0xA4, 0xA2}, {R, R}},
          {"second UTF-8 mark is text", {0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF}, U"\uFEFF"},
          {"second UTF-16 mark is text", {0xFF, 0xFE, 0xFE, 0xFF}, U"\uFFFE"},
          {"lone FF is EUC-JP", {0xFF}, {R}},
      },
      decode_text);
}

// The rows fix how much input an error uses up. An ASCII byte in trail position is not swallowed:
// A4 41 gives a replacement and then A. A bad trail above ASCII is swallowed with its lead: in A4
// 8E B1 the first two bytes make one error, and B1, now a lead without a trail, makes the second.
// An 8F prefix holds for one character only, even when that character fails.
TEST(DecodeEucJp, FollowsTheStandardDecoder) {
  check_decoder(
      {
          {"ASCII", {0x41, 0x7E, 0x00, 0x5C}, {U'A', U'~', 0, U'\\'}},
          {"two-byte characters", {0xB4, 0xC1, 0xBB, 0xFA, 0x41}, U"\u6F22\u5B57A"},
          {"NEC row 13 still decodes", {0xAD, 0xF0}, U"\u2252"},
          {"NEC-selected IBM row decodes", {0xF9, 0xA1}, U"\u7E8A"},
          {"bad lead 80", {0x80, 0x41}, {R, U'A'}},
          {"bad lead A0", {0xA0}, {R}},
          {"bad lead FF then hiragana", {0xFF, 0xA4, 0xA2}, {R, 0x3042}},
          {"ASCII trail is read again", {0xA4, 0x41}, {R, U'A'}},
          {"non-ASCII bad trail is consumed", {0xA4, 0x8E, 0xB1}, {R, R}},
          {"empty JIS X 0208 slot", {0xA2, 0xAF, 0x41}, {R, U'A'}},
          {"empty JIS X 0208 row", {0xA9, 0xA1}, {R}},
          {"truncated at end", {0x41, 0xA4}, {U'A', R}},
          {"half-width katakana", {0x8E, 0xA1, 0x8E, 0xB1, 0x8E, 0xDF}, U"\uFF61\uFF71\uFF9F"},
          {"8E with ASCII trail", {0x8E, 0x41}, {R, U'A'}},
          {"8E with trail past DF", {0x8E, 0xE0, 0xA4, 0xA2}, {R, 0x3042}},
          {"8E 8E", {0x8E, 0x8E, 0xB1}, {R, R}},
          {"8E at end", {0x8E}, {R}},
          {"JIS X 0212", {0x8F, 0xB0, 0xA1}, U"\u4E02"},
          {"JIS X 0212 then JIS X 0208", {0x8F, 0xB0, 0xA1, 0xA4, 0xA2}, U"\u4E02\u3042"},
          {"empty JIS X 0212 slot resets the set", {0x8F, 0xA1, 0xA1, 0xA4, 0xA2}, {R, 0x3042}},
          {"8F with ASCII second byte", {0x8F, 0x41}, {R, U'A'}},
          {"8F with ASCII third byte", {0x8F, 0xB0, 0x41}, {R, U'A'}},
          {"8F with bad second byte", {0x8F, 0x8F, 0x41}, {R, U'A'}},
          {"8F truncated after one byte", {0x8F}, {R}},
          {"8F truncated after two bytes", {0x8F, 0xB0}, {R}},
      },
      decode_euc_jp);
}

// A cut-off sequence counts as one error as far as it was valid, so E2 82 gives one replacement.
// F0 80 80 gives three, because 80 may not follow F0: the lead fails alone and each 80 is then a
// stray byte. In the mixed row, F1 80 80, E1 80 and C2 give one each before the b.
TEST(DecodeUtf8, ReplacesEachMaximalSubpart) {
  check_decoder(
      {
          {"valid mix", {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80},
           U"A\u00E9\u20AC\U0001F600"},
          {"largest code points", {0xEF, 0xBF, 0xBF, 0xF4, 0x8F, 0xBF, 0xBF}, U"\uFFFF\U0010FFFF"},
          {"overlong four-byte", {0xF0, 0x80, 0x80, 0x41}, {R, R, R, U'A'}},
          {"overlong two-byte", {0xC0, 0xAF}, {R, R}},
          {"overlong three-byte", {0xE0, 0x9F, 0x80}, {R, R, R}},
          {"surrogate", {0xED, 0xA0, 0x80}, {R, R, R}},
          {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {R, R, R, R}},
          {"lead F5", {0xF5, 0x80}, {R, R}},
          {"truncated three-byte at end", {0xE2, 0x82}, {R}},
          {"truncated three-byte before ASCII", {0xE2, 0x82, 0x41}, {R, U'A'}},
          {"truncated two-byte at end", {0xC2}, {R}},
          {"lone continuations", {0x80, 0xBF}, {R, R}},
          {"mixed sequence",
           {0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64},
           {U'a', R, R, R, U'b', R, U'c', R, R, U'd'}},
      },
      decode_utf8);
}

// The pair D83D DE00 is 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. A high surrogate without its
// partner is one error, and the unit after it is read afresh, so it may itself open a pair. At the
// end of input, a high surrogate and a leftover byte together make a single error.
TEST(DecodeUtf16, PairsSurrogatesAndReplacesLoneOnes) {
  struct Case {
    const char* what;
    bool big_endian;
    ByteList input;
    std::u32string expected;
  };
  const std::vector<Case> cases = {
      {"empty", false, {}, U""},
      {"LE letters", false, {0x41, 0x00, 0x42, 0x30}, U"A\u3042"},
      {"BE letters", true, {0x00, 0x41, 0x30, 0x42}, U"A\u3042"},
      {"LE pair", false, {0x3D, 0xD8, 0x00, 0xDE}, U"\U0001F600"},
      {"BE pair", true, {0xD8, 0x3D, 0xDE, 0x00}, U"\U0001F600"},
      {"lone low surrogate", false, {0x00, 0xDC, 0x41, 0x00}, {R, U'A'}},
      {"high surrogate before a letter", false, {0x3D, 0xD8, 0x41, 0x00}, {R, U'A'}},
      {"high surrogate before a pair", true, {0xD8, 0x3D, 0xD8, 0x3D, 0xDE, 0x00}, {R, 0x1F600}},
      {"high surrogate at end", false, {0x41, 0x00, 0x3D, 0xD8}, {U'A', R}},
      {"trailing odd byte", false, {0x41, 0x00, 0x42}, {U'A', R}},
      {"lone odd byte", true, {0x00}, {R}},
      {"high surrogate and odd byte are one error", false, {0x3D, 0xD8, 0x41}, {R}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(decode_utf16(c.input, c.big_endian)), hex(utf8_of(c.expected))) << c.what;
  }
}

// A character the encoder can't write becomes A2 AE, once per character: the emoji is four bytes
// of UTF-8 but gives one such pair. Encoding is narrower than decoding, since U+4E02 is read from
// 8F B0 A1 but never written. Where two codes hold the same character, as A2 E2 and AD F0 do for
// U+2252, the first is written. The yen sign and overline become plain 5C and 7E, so they don't
// survive a round trip.
TEST(EncodeEucJp, EncodesWhatEucJpCanAndReplacesTheRest) {
  struct Case {
    const char* what;
    std::u32string input;
    ByteList expected;
  };
  const std::vector<Case> cases = {
      {"empty", U"", {}},
      {"ASCII", U"Az~", {0x41, 0x7A, 0x7E}},
      {"hiragana", U"\u3042", {0xA4, 0xA2}},
      {"kanji", U"\u6F22\u5B57", {0xB4, 0xC1, 0xBB, 0xFA}},
      {"half-width katakana", U"\uFF61\uFF71\uFF9F", {0x8E, 0xA1, 0x8E, 0xB1, 0x8E, 0xDF}},
      {"yen sign", U"\u00A5", {0x5C}},
      {"overline", U"\u203E", {0x7E}},
      {"minus sign as full-width hyphen-minus", U"\u2212\uFF0D", {0xA1, 0xDD, 0xA1, 0xDD}},
      {"first of two positions", U"\u2252", {0xA2, 0xE2}},
      {"NEC-selected IBM kanji", U"\u7E8A", {0xF9, 0xA1}},
      {"emoji", U"a\U0001F600b", {0x61, 0xA2, 0xAE, 0x62}},
      {"JIS X 0212 only", U"\u4E02", {0xA2, 0xAE}},
      {"in no set", U"\u00E9", {0xA2, 0xAE}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(encode_euc_jp(utf8_of(c.input))), hex(text_of(c.expected))) << c.what;
  }
}

TEST(EncodeEucJp, InvalidUtf8BecomesOneReplacementPerSubpart) {
  // The literal is split because a hex escape takes every hex digit that follows: \xAFA would be
  // read as one escape. C0 and AF are an error each, E2 82 only one.
  EXPECT_EQ(hex(encode_euc_jp("\xC0\xAF" "A\xE2\x82")),
            hex(text_of({0xA2, 0xAE, 0xA2, 0xAE, 0x41, 0xA2, 0xAE})));
}

TEST(EncodeEucJp, RoundTripsJapaneseText) {
  // Mixes ASCII, two-byte codes and half-width katakana behind 8E, so the text changes between
  // code lengths in both directions.
  const std::string text =
      utf8_of(U"Hello \u3072\u3089\u304C\u306A \u6F22\u5B57 \uFF76\uFF85 \u30AB\u30CA");
  EXPECT_EQ(decode_euc_jp(as_bytes(encode_euc_jp(text))), text);
}

// Every character that a two-byte code decodes to must encode back to a code of the same
// character: this catches a reverse table that is out of order or missing entries.
TEST(EncodeEucJp, EveryDecodableTwoByteCodeRoundTrips) {
  // Counts codes, not distinct characters: U+2252 is counted at both of its positions.
  int characters = 0;
  for (int lead = 0xA1; lead <= 0xFE; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const ByteList code = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
      const std::string decoded = decode_euc_jp(code);
      // A pair without a character gives exactly one replacement, since a trail of A1 or more is
      // never read again as ASCII.
      if (decoded == utf8_of(U"\uFFFD")) continue;
      ++characters;
      const std::string encoded = encode_euc_jp(decoded);
      ASSERT_EQ(encoded.size(), 2u) << hex(text_of(code));
      // Compares characters, not codes, because AD F0 rightly comes back as A2 E2. It also catches
      // a missing reverse entry, whose A2 AE would pass the size check above.
      ASSERT_EQ(decode_euc_jp(as_bytes(encoded)), decoded) << hex(text_of(code));
    }
  }
  // Rows 1-8, 16-84 and the two extension blocks: a count far below this means lost rows.
  EXPECT_GT(characters, 7000);
}

}  // namespace
}  // namespace kovra
