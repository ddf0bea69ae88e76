/*
 * Checks surge::decode against Surge .wt bytes built by surge_file. The assertions show
 * surge_file's arguments to be frame size, frame count, flag bits and sample data. Broken inputs
 * must fail with one exact Error. Integer data must be scaled by the range bit, float data must
 * come back bit for bit, and a header with no frames must give an empty table.
 */
#include "wavetable/surge.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "testsupport/wav_builder.hpp"

namespace quillory::wavetable::surge {
namespace {

using testing::Bytes;
using testing::f32s;
using testing::i16s;
using testing::surge_file;

TEST(SurgeDecode, FailsWithTheExactErrorForEachBrokenFile) {
  struct Case {
    const char* what;
    Bytes bytes;
    Error error;
  };
  // An 11-byte file or a bad magic is 'not a Surge .wt file', and the sample flag is checked
  // before the data length. With frame size 2 and 2 frames, int16 data needs 2 x 2 x 2 = 8 bytes
  // and float data needs 16, so 7 and 15 bytes are each one short. The largest header values over
  // no data must still report truncation.
  const Case cases[] = {
      {"empty", {}, Error::invalid_format("not a Surge .wt file")},
      {"11 bytes",
       [] {
         auto b = surge_file(4, 0, 0, {});
         // A valid header cut to 11 bytes, so only the length can make it fail.
         b.resize(11);
         return b;
       }(),
       Error::invalid_format("not a Surge .wt file")},
      {"wrong magic",
       [] {
         auto b = surge_file(4, 0, 0, {});
         b[0] = 'V';
         return b;
       }(),
       Error::invalid_format("not a Surge .wt file")},
      {"sample flag beats truncation", surge_file(2048, 100, kFlagIsSample, {}),
       Error::unsupported("Surge .wt sample (not a wavetable)")},
      {"int16 one byte short", surge_file(2, 2, kFlagInt16, Bytes(7, 0)),
       Error::invalid_format("Surge .wt data is truncated")},
      {"float one byte short", surge_file(2, 2, 0, Bytes(15, 0)),
       Error::invalid_format("Surge .wt data is truncated")},
      {"largest header over no data", surge_file(0xFFFFFFFF, 0xFFFF, 0, {}),
       Error::invalid_format("Surge .wt data is truncated")},
      {"frame size 0", surge_file(0, 5, 0, {}), Error::invalid_argument("frame size must be > 0")},
  };
  // Each case must fail, and the Error is compared whole, kind and message together.
  for (const auto& c : cases) {
    const auto decoded = decode(c.bytes);
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error(), c.error) << c.what;
  }
}

TEST(SurgeDecode, FrameSizeZeroDisplaysAsInvalidArgument) {
  const auto decoded = decode(surge_file(0, 0, 0, {}));
  ASSERT_FALSE(decoded);
  // display() puts the kind's name before the message.
  EXPECT_EQ(decoded.error().display(), "invalid argument: frame size must be > 0");
}

TEST(SurgeDecode, ScalesIntegersByTheirRangeFlag) {
  struct Case {
    const char* what;
    std::uint16_t flags;
    Bytes data;
    std::vector<float> expected;
  };
  // Half range divides by 16384 and full range by 32768, so -32768 gives -2.0 and -1.0
  // respectively. The masks 0xFFF6 and 0xFFFE differ only in bit 3, and 16384 giving 1.0 against
  // 0.5 shows that bit selecting full range. Without the int16 bit, the data is read as float
  // whatever the range bit says.
  const Case cases[] = {
      {"half range", kFlagInt16, i16s({16384, -16384}), {1.0f, -1.0f}},
      {"half range past full scale",
       kFlagInt16,
       i16s({32767, -32768}),
       {32767.0f / 16384.0f, -2.0f}},
      {"full range",
       kFlagInt16 | kFlagFullRange,
       i16s({32767, -32768}),
       {32767.0f / 32768.0f, -1.0f}},
      {"other bits set, half range", 0xFFF6, i16s({16384, 1}), {1.0f, 1.0f / 16384.0f}},
      {"other bits set, full range", 0xFFFE, i16s({16384, 1}), {0.5f, 1.0f / 32768.0f}},
      {"full-range bit alone means float", kFlagFullRange, f32s({0.5f, -3.0f}), {0.5f, -3.0f}},
  };
  for (const auto& c : cases) {
    // Frame size 2 with one frame: two samples, one for each value in the case.
    const auto decoded = decode(surge_file(2, 1, c.flags, c.data));
    ASSERT_TRUE(decoded) << c.what << ": " << decoded.error().display();
    EXPECT_EQ(decoded->samples(), c.expected) << c.what;
    EXPECT_EQ(decoded->frame_size(), 2u) << c.what;
  }
}

TEST(SurgeDecode, ReturnsFloatsBitForBitAndIgnoresTrailingBytes) {
  const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::infinity(), -0.0f, 1e30f};
  Bytes data = f32s({values[0], values[1], values[2], values[3]});
  // These three bytes lie past the 16 that 2 x 2 floats need, and they must be ignored.
  data.insert(data.end(), {1, 2, 3});
  const auto decoded = decode(surge_file(2, 2, 0, data));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->samples().size(), 4u);
  // Compared as bit patterns, because NaN never equals itself under == and -0.0 equals 0.0.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded->samples()[i]),
              std::bit_cast<std::uint32_t>(values[i]));
  }
  EXPECT_EQ(decoded->frame_count(), 2u);
}

TEST(SurgeDecode, NoFramesIsAnEmptyTable) {
  // A frame count of 0 needs no data, so this decodes instead of reporting truncation, and the
  // frame size is kept.
  const auto decoded = decode(surge_file(2048, 0, 0, {}));
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->samples().empty());
  EXPECT_EQ(decoded->frame_size(), 2048u);
}

}  // namespace
}  // namespace quillory::wavetable::surge
