/*
 * Checks the Base64 codec against fixed vectors and against a separate bit-at-a-time encoder:
 * base64_encode, base64_length and append_base64 on the writing side, and base64_decode and
 * base64_decode_into on the reading side. b64_samples and samples_b64 carry float samples as
 * little-endian bytes in Base64 text. Decoding must refuse any text that is not exact, padded,
 * standard-alphabet Base64. base64_decode_into must fill only the room it is given while still
 * validating the rest of the text. Random inputs come from std::mt19937 with fixed seeds, so every
 * run sees the same bytes.
 */
#include "core/base64.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace quillory::core {
namespace {

// Converts each char of the text to one byte, so escaped bytes such as \xfb keep their value
// whether or not char is signed.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// Bit-at-a-time reference encoder, independent of the codec's tables.
std::string reference_encode(const std::vector<std::uint8_t>& bytes) {
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t bits = 0;
  std::uint32_t acc = 0;
  for (auto b : bytes) {
    // acc keeps shifting left and older bits fall off the top of the unsigned word. Only the low
    // `bits` bits are still pending, and the & 63 below masks off everything above the six being
    // emitted.
    acc = acc << 8 | b;
    bits += 8;
    while (bits >= 6) out += alphabet[(acc >> (bits -= 6)) & 63];
  }
  // The 2 or 4 leftover bits are padded with zeros on the right to make one last character. For
  // "f" (0x66), the loop emits 011001 'Z' and keeps 10, which becomes 100000 'g'; the padding
  // below then gives "Zg==".
  if (bits > 0) out += alphabet[(acc << (6 - bits)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  // The last pair is the only one whose text uses '+' and '/'. The empty input must map to the
  // empty text in both directions.
  const std::pair<std::string_view, std::string_view> cases[] = {{"", ""},
                                                                 {"f", "Zg=="},
                                                                 {"fo", "Zm8="},
                                                                 {"foo", "Zm9v"},
                                                                 {"foob", "Zm9vYg=="},
                                                                 {"fooba", "Zm9vYmE="},
                                                                 {"foobar", "Zm9vYmFy"},
                                                                 {"\xfb\xff\xbf", "+/+/"}};
  for (auto [plain, text] : cases) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), text) << plain;
    EXPECT_EQ(base64_decode(text), bytes_of(plain)) << text;
  }
}

TEST(Base64, RoundTripsRandomBytesOfEveryLengthAgainstTheReference) {
  std::mt19937 rng(7);
  for (std::size_t length = 0; length < 200; ++length) {
    // Lengths 0 to 99 are used as they are, which covers every remainder modulo 3. From 100 on,
    // the length is multiplied by 37, giving long inputs of 3700 to 7363 bytes.
    std::vector<std::uint8_t> bytes(length < 100 ? length : length * 37);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    const std::string text = base64_encode(bytes);
    ASSERT_EQ(text, reference_encode(bytes)) << length;
    // base64_length must predict the encoded size from the byte count alone: four characters per
    // started group of three, so 4 bytes give 8.
    ASSERT_EQ(text.size(), base64_length(bytes.size()));
    ASSERT_EQ(base64_decode(text), bytes) << length;
  }
}

TEST(Base64, AppendKeepsWhatIsAlreadyThere) {
  std::string out = "{\"data\":\"";
  append_base64(out, bytes_of("foob"));
  EXPECT_EQ(out, "{\"data\":\"Zm9vYg==");
}

TEST(Base64, DecodingIsStrict) {
  const std::string_view rejected[] = {
      "Zg",                          // padding missing
      "Zg=",                         // length not a multiple of four
      "Zm9vY",                       // one character too many
      "Zh==",                        // non-zero bits under two "=" ('h' leaves 0001)
      "Zm9=",                        // non-zero bits under one "=" ('9' leaves 01)
      "Zg=A",                        // "=" before a data character
      "=Zg=",                        // "=" at the start
      "Z===",                        // three "="
      "====",                        // nothing but padding
      "Zg==Zm8=",                    // padding inside the text
      "Zm9vY===",                    // padding group of three "="
      "Zm-v",                        // URL-safe alphabet
      "Zm_v",                        // URL-safe alphabet
      "Zm9v\n",                      // line break
      " Zm9v",                       // leading white space
      "Zm 9",                        // white space inside
      "\xc3\xa9Zm",                  // bytes outside ASCII
      std::string_view("Zm\0v", 4),  // NUL
  };
  for (auto text : rejected) {
    EXPECT_EQ(base64_decode(text), std::nullopt) << text;
    // b64_samples must refuse every one of these texts as well.
    EXPECT_EQ(b64_samples(text), std::nullopt) << text;
  }
}

TEST(Base64, DecodeIntoAShortBufferStillChecksTheDroppedBytes) {
  std::uint8_t out[4] = {};
  // The text holds five bytes. With room for four, the call still succeeds and fills out with the
  // first four.
  EXPECT_TRUE(base64_decode_into("Zm9vYmE=", {out, 4}));  // "fooba", last byte dropped
  EXPECT_EQ(std::memcmp(out, "foob", 4), 0);
  EXPECT_FALSE(base64_decode_into("Zm9vYm!=", {out, 4}));  // foreign character in the dropped part
  // 'F' differs from 'E' only in its lowest bit, which is one of the two bits a single '=' leaves
  // unused. The text is therefore not canonical, even though that bit lies in the part beyond the
  // buffer.
  EXPECT_FALSE(
      base64_decode_into("Zm9vYmF=", {out, 4}));  // non-zero unused bits in the dropped part
}

// Long texts are decoded in wide blocks: every byte value at every position of a block must be
// refused unless it is in the alphabet, and decode to its own value when it is.
TEST(Base64, EveryCharacterAtEveryPositionOfALongTextDecodesOrIsRefused) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const std::string text = base64_encode(bytes);
  std::vector<std::uint8_t> out(bytes.size());
  // 300 bytes encode to 400 characters with no padding, so every alphabet character is valid at
  // each of these positions.
  for (const std::size_t at : {0, 5, 31, 32, 45, 63, 200}) {
    for (int c = 0; c < 256; ++c) {
      std::string edited = text;
      edited[at] = static_cast<char>(c);
      const auto value = alphabet.find(static_cast<char>(c));
      // out has room for all 300 bytes, so the result depends only on whether the edited character
      // is in the alphabet.
      ASSERT_EQ(base64_decode_into(edited, out), value != std::string::npos) << at << " " << c;
      if (value == std::string::npos) continue;
      // Re-encoding the decoded bytes with the reference must give back the edited text. This
      // shows the character decoded to its own six-bit value and no other character was disturbed.
      ASSERT_EQ(reference_encode(out), edited) << at << " " << c;
    }
  }
}

TEST(Base64, LongTextIntoAShortBufferFillsItAndChecksTheRest) {
  std::vector<std::uint8_t> bytes(600);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  const std::string text = base64_encode(bytes);
  for (const std::size_t room : {0, 7, 8, 31, 32, 33, 100, 599}) {
    SCOPED_TRACE(room);
    // Sixteen guard bytes of 0xAA follow the room the decoder is told about, to catch any write
    // past it.
    std::vector<std::uint8_t> out(room + 16, 0xAA);
    ASSERT_TRUE(base64_decode_into(text, {out.data(), room}));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + room, bytes.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + room, out.end(), [](auto b) { return b == 0xAA; }))
        << "nothing written past the buffer";
    std::string foreign = text;
    // The 600 bytes give 800 characters, so position 700 exists. For most rooms it lies in the
    // part that is only validated; for room 599 it lies in the part that is written.
    foreign[700] = '*';
    EXPECT_FALSE(base64_decode_into(foreign, {out.data(), room}));
  }
}

TEST(SampleText, DecodesFloatsAndDropsOneToThreeTrailingBytes) {
  // The four bytes are the little-endian IEEE 754 pattern 0x3F800000, which is 1.0f.
  EXPECT_EQ(b64_samples(base64_encode(std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3F})),
            std::vector<float>{1.0f});
  EXPECT_EQ(b64_samples(""), std::vector<float>{});
  for (std::size_t extra = 1; extra <= 3; ++extra) {
    // Two whole samples, 1.0f and -2.0f (pattern 0xC0000000), are followed by 1 to 3 bytes of 0x55
    // that do not make a full sample and must be dropped.
    std::vector<std::uint8_t> bytes = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0};
    bytes.insert(bytes.end(), extra, 0x55);
    EXPECT_EQ(b64_samples(base64_encode(bytes)), (std::vector<float>{1.0f, -2.0f})) << extra;
  }
  // Three bytes are less than one sample, so the result is an empty vector rather than a failure.
  EXPECT_EQ(b64_samples(base64_encode(std::vector<std::uint8_t>{1, 2, 3})), std::vector<float>{});
}

TEST(SampleText, RoundTripsEveryBitPatternIncludingNonFiniteValues) {
  std::vector<float> samples = {0.0f,
                                -0.0f,
                                1.0f,
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::denorm_min(),
                                std::bit_cast<float>(0x7FA00001u)};  // signalling NaN with payload
  std::mt19937 rng(3);
  // 8 fixed plus 1001 random patterns give 1009 samples, or 4036 bytes. That is not a multiple of
  // 3, so the text ends in padding.
  for (int i = 0; i < 1001; ++i)
    samples.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
  const std::string text = samples_b64(samples);
  EXPECT_EQ(text.size(), base64_length(samples.size() * 4));
  const auto back = b64_samples(text);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), samples.size());
  // memcmp is used rather than ==, because a NaN never equals itself and the test needs the exact
  // bit patterns back.
  EXPECT_EQ(std::memcmp(back->data(), samples.data(), samples.size() * 4), 0);
}

TEST(SampleText, WritesLittleEndianBytes) {
  // 1.0f must come out as the bytes 00 00 80 3F, lowest byte first.
  EXPECT_EQ(samples_b64(std::vector<float>{1.0f}),
            base64_encode(std::vector<std::uint8_t>{0, 0, 0x80, 0x3F}));
  // No samples give the empty text.
  EXPECT_EQ(samples_b64({}), "");
}

}  // namespace
}  // namespace quillory::core
