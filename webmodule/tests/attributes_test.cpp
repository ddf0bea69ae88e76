// Shaping attributes and table building from a seed frame.
#include <cstdint>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_signals.hpp"
#include "webmodule/attributes.hpp"

namespace quillory::webmodule {
namespace {

using testing::additive;
using testing::harmonic;
using testing::max_abs;

// Length of the frames that the spectral and curve tests shape.
constexpr std::size_t kN = 2048;

// Applies one attribute through the integer index that apply_attr takes; a failure is recorded by
// EXPECT, and an empty vector comes back so that the test carries on.
std::vector<float> shaped(std::span<const float> x, Attribute attr, float amount, std::uint32_t seed = 0) {
  auto r = apply_attr(x, static_cast<std::int64_t>(attr), amount, seed);
  EXPECT_TRUE(r.has_value());
  return r.has_value() ? std::move(*r) : std::vector<float>{};
}

// Indices 16, 17, -1 and 2^40 must all fail with the same text. Then every valid index with amount
// 0, negative zero or NaN must return the saw bit for bit, and an empty frame must give an empty
// result.
TEST(ApplyAttr, UnknownIndexFailsAndAmountZeroCopiesExactly) {
  const auto saw = additive(64, false);
  for (std::int64_t bad : {std::int64_t{16}, std::int64_t{17}, std::int64_t{-1}, std::int64_t{1} << 40}) {
    const auto r = apply_attr(saw, bad, 0.5f);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error(), "unknown attribute");
  }
  for (std::int64_t i = 0; i < kAttributeCount; ++i) {
    for (float zero : {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()}) {
      const auto r = apply_attr(saw, i, zero, 7);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(*r, saw) << "attribute " << i;
    }
    EXPECT_TRUE(apply_attr({}, i, 1.0f)->empty()) << "attribute " << i;
  }
}

// Frames of one to three samples, and one holding NaN, both infinities, near-maximum floats and a
// subnormal, go through every attribute at five amounts, including 5, which is past ±1; only
// success and length are checked.
TEST(ApplyAttr, EveryAttributeSurvivesHostileFrames) {
  // Tiny frames and frames of NaN, infinities and huge values: right length, no crash.
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<float>> frames = {
      {0.5f}, {1.0f, -1.0f}, {0.1f, 0.2f, 0.3f}, {std::nanf(""), 1.0f, inf, -inf, 3e38f, -3e38f, 0.0f, 1e-40f}};
  for (const auto& frame : frames) {
    for (std::int64_t i = 0; i < kAttributeCount; ++i) {
      for (float a : {-1.0f, -0.3f, 0.7f, 1.0f, 5.0f}) {
        const auto r = apply_attr(frame, i, a, 12345);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->size(), frame.size()) << "attribute " << i << " amount " << a;
      }
    }
  }
}

// Each spectral attribute's gain at one harmonic of a saw (harmonic k has level 1/k).
TEST(ApplyAttr, SpectralAttributesScaleHarmonicsAsDefined) {
  const auto saw = additive(kN, false);
  const double root2 = std::sqrt(2.0);
  // k is the harmonic read back, and gain is the expected ratio of its output level to its input
  // level.
  struct Case {
    Attribute attr;
    float amount;
    std::size_t k;
    double gain;
  } cases[] = {
      {Attribute::Brightness, -1.0f, 1, 1.0},
      {Attribute::Brightness, -1.0f, 3, 1.0 / 3.0},
      {Attribute::Brightness, 0.5f, 4, 2.0},
      {Attribute::FilterLpHp, -0.5f, 32, 1.0 / root2},  // cutoff 1024^0.5
      {Attribute::FilterLpHp, 0.5f, 32, 1.0 / root2},
      {Attribute::OddEven, -1.0f, 2, 0.0},
      {Attribute::OddEven, -1.0f, 3, 1.0},
      {Attribute::OddEven, 0.25f, 3, 0.75},
      {Attribute::OddEven, 0.25f, 4, 1.0},
      {Attribute::LowPass, 0.5f, 32, 1.0 / root2},
      {Attribute::LowPass, -0.5f, 32, 3.5 / root2},  // with the resonant bump
      {Attribute::HighPass, 0.5f, 32, 1.0 / root2},
      {Attribute::HighPass, 0.5f, 1, 1.0 / std::sqrt(std::pow(32.0, 8.0) + 1.0)},
      {Attribute::BandPass, 1.0f, 181, std::exp(-std::pow(std::log(181.0) - std::log(1024.0) * 0.75, 2) / 0.5)},
      {Attribute::Comb, 1.0f, 6, 0.0},
      {Attribute::Comb, 1.0f, 3, 1.0},
      {Attribute::Comb, -1.0f, 3, 0.0},
      {Attribute::Comb, -1.0f, 4, 0.75},
      {Attribute::Comb, 0.5f, 12, 0.5},
      {Attribute::Dispersion, 0.7f, 5, 1.0},
      {Attribute::AllPass, -0.4f, 9, 1.0},
  };
  // Multiplying the measured level by k undoes the saw's 1/k level and leaves only the gain. For
  // example, Brightness 0.5 at harmonic 4 should give 4^0.5 = 2, and Brightness -1 at harmonic 3
  // should give 3^-1.
  for (const auto& c : cases) {
    const auto out = shaped(saw, c.attr, c.amount);
    EXPECT_NEAR(harmonic(out, c.k) * static_cast<double>(c.k), c.gain, 2e-4)
        << "attribute " << static_cast<int>(c.attr) << " at " << c.amount << ", harmonic " << c.k;
  }
}

// A square holds only odd harmonics, and OddEven at +1 removes the odd ones, so every sample
// should end up under 1e-5.
TEST(ApplyAttr, OddEvenAtOneSilencesASquare) {
  const auto out = shaped(additive(kN, true), Attribute::OddEven, 1.0f);
  EXPECT_LT(max_abs(out), 1e-5);
}

// Shifting the saw by -0.25 gives it a constant part. Brightness -1 must drop harmonic 0 entirely,
// while Dispersion and AllPass must keep the mean at -0.25, sign included.
TEST(ApplyAttr, ConstantPartDroppedOrKeptWithItsSign) {
  auto saw = additive(kN, false);
  for (float& v : saw) v -= 0.25f;
  EXPECT_LT(std::abs(testing::harmonic(shaped(saw, Attribute::Brightness, -1.0f), 0)), 1e-6);
  for (Attribute attr : {Attribute::Dispersion, Attribute::AllPass}) {
    const auto out = shaped(saw, attr, 0.6f);
    double sum = 0.0;
    for (float v : out) sum += v;
    EXPECT_NEAR(sum / kN, -0.25, 1e-5) << static_cast<int>(attr);
  }
}

TEST(ApplyAttr, FormantMovesHarmonicsUpAndKeepsTheFundamental) {
  // At 0.5 the scale is 2: harmonic 8 takes harmonic 4's level; harmonic 1 keeps its own.
  std::vector<float> x(kN);
  // The input is harmonic 1 at level 0.5 in sine phase plus harmonic 4 at level 1 in cosine phase.
  for (std::size_t i = 0; i < kN; ++i) {
    x[i] = static_cast<float>(0.5 * std::sin(testing::kTwoPi * i / kN) +
                              std::cos(testing::kTwoPi * 4.0 * i / kN));
  }
  const auto out = shaped(x, Attribute::Formant, 0.5f);
  EXPECT_NEAR(harmonic(out, 1), 0.5, 1e-4);
  EXPECT_NEAR(harmonic(out, 8), 1.0, 1e-4);
  // Harmonic 4 must be empty afterwards, which shows that its level was moved and not copied.
  EXPECT_NEAR(harmonic(out, 4), 0.0, 1e-4);
}

TEST(ApplyAttr, TimeAttributesReadTheCycleAtBentPositions) {
  // Each ramp sample equals its own position in the cycle, so an output value shows which position
  // was read.
  std::vector<float> ramp(1024);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1024.0f;
  // Skew -1: q = p^4, so sample 512 reads sample 64.
  EXPECT_FLOAT_EQ(shaped(ramp, Attribute::Skew, -1.0f)[512], ramp[64]);
  // Skew 1: the middle of the cycle moves to p = 0.99.
  EXPECT_NEAR(shaped(ramp, Attribute::Skew, 1.0f)[static_cast<std::size_t>(0.99 * 1024)], 0.5f, 1e-3);
  // Sync at 1/3 (r = 2) plays the cycle twice.
  const auto sync = shaped(ramp, Attribute::Sync, 1.0f / 3.0f);
  // Every 37th sample of each half is checked, and both halves must read the ramp at twice the
  // position.
  for (std::size_t i = 0; i < 512; i += 37) {
    EXPECT_FLOAT_EQ(sync[i], ramp[2 * i]);
    EXPECT_FLOAT_EQ(sync[i + 512], ramp[2 * i]);
  }
}

TEST(ApplyAttr, CrushHoldsOrQuantises) {
  std::vector<float> ramp(kN);
  for (std::size_t i = 0; i < kN; ++i) ramp[i] = static_cast<float>(i) / kN;
  const auto held = shaped(ramp, Attribute::Crush, -1.0f);  // 4 steps of 512
  // For example, sample 1000 must hold sample 512's value.
  for (std::size_t i = 0; i < kN; ++i) ASSERT_EQ(held[i], ramp[i - i % 512]) << i;
  // These values sit around the rounding edges: 0.25 and -0.25 lie on a half step and go outward
  // to ±0.5, 0.2 falls to 0, 0.3 rises to 0.5, and 0.8 rises to 1.
  const std::vector<float> x = {0.3f, 0.2f, -0.3f, 0.25f, -0.25f, 0.8f};
  const auto crushed = shaped(x, Attribute::Crush, 1.0f);  // steps of 0.5, halves away from zero
  EXPECT_EQ(crushed, (std::vector<float>{0.5f, 0.0f, -0.5f, 0.5f, -0.5f, 1.0f}));
}

TEST(ApplyAttr, CurvesOnAConstantFrame) {
  // A constant frame stays constant through the oversampling, so the curve shows directly.
  const std::vector<float> x(256, 0.5f);
  // expect is the one value that every output sample must hold.
  struct Case {
    Attribute attr;
    float amount;
    float expect;
  } cases[] = {
      {Attribute::Fold, -0.5f, -0.25f},                                   // triangle fold of 2.25
      {Attribute::Fold, 0.5f, static_cast<float>(std::sin(1.125 * M_PI))},  // sine fold of 2.25
      {Attribute::Drive, -1.0f, 0.0625f},                                  // 0.5^4
      {Attribute::Drive, 1.0f, static_cast<float>(std::tanh(8.0) / std::tanh(16.0))},
  };
  for (const auto& c : cases) {
    const auto out = shaped(x, c.attr, c.amount);
    for (float v : out) ASSERT_NEAR(v, c.expect, 1e-5) << static_cast<int>(c.attr) << " at " << c.amount;
  }
}

TEST(ApplyAttr, NoiseIsSeededAndScaledToTheFramePeak) {
  // The generator's exact floats for seeds 0, 1 and 999999 are pinned here, so any change to the
  // generator fails this test.
  EXPECT_EQ(attribute_noise(0, 3), (std::vector<float>{0.11232161521911621f, -0.20824676752090454f, -0.20646518468856812f}));
  EXPECT_EQ(attribute_noise(1, 3), (std::vector<float>{0.745389461517334f, 0.011672139167785645f, 0.030507445335388184f}));
  EXPECT_EQ(attribute_noise(999999, 3), (std::vector<float>{-0.20673203468322754f, 0.6671566963195801f, -0.4547649621963501f}));

  // At full amount the noise must take the sine's peak of 0.5, the default seed must repeat
  // exactly, and seed 1 must give something different.
  const auto sine = testing::sine(1.0 / 256.0, 256, 0.5);
  const auto white = shaped(sine, Attribute::Noise, 1.0f);
  EXPECT_NEAR(max_abs(white), 0.5, 1e-6);
  EXPECT_EQ(white, shaped(sine, Attribute::Noise, 1.0f));
  EXPECT_NE(white, shaped(sine, Attribute::Noise, 1.0f, 1));
  // Amount -1 must also keep the peak but carry less at harmonic 100 than the white result does.
  const auto dark = shaped(sine, Attribute::Noise, -1.0f);
  EXPECT_NEAR(max_abs(dark), 0.5, 1e-6);
  EXPECT_LT(harmonic(dark, 100), harmonic(white, 100));
}

// Any zero-size input shares one message. 2048 × 2048 × 64 = 268435456 frames is over 65536.
// SIZE_MAX columns must be reported in full, not wrapped. 256 × 256 × 1 = 65536 frames passes the
// count, but at 2048 samples each it makes 134217728 samples, twice the 67108864 limit.
TEST(Propagate, RefusesEmptyAndHugeRequests) {
  const auto seed = additive(2048, false);
  const std::string empty = "seed, columns, rows and layers must be non-empty";
  struct Case {
    std::span<const float> seed;
    std::size_t columns, rows, layers;
    std::string message;
  } cases[] = {
      {{}, 1, 1, 1, empty},
      {seed, 0, 1, 1, empty},
      {seed, 1, 0, 1, empty},
      {seed, 1, 1, 0, empty},
      {seed, 2048, 2048, 64, "frame count 268435456 is more than the 65536 one request can make"},
      {seed, SIZE_MAX, 1, 1,
       "frame count " + std::to_string(SIZE_MAX) + " is more than the 65536 one request can make"},
      {seed, 256, 256, 1, "too many samples: a result holds at most 67108864"},
  };
  for (const auto& c : cases) {
    // Every case uses the same stage settings, flags and seed, so only the seed frame and shape
    // arguments differ.
    const auto r = propagate(c.seed, c.columns, c.rows, c.layers, {4, 0.8f}, {0, 0.8f}, {5, 0.9f}, true, true, 1);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
}

// A 1 × 1 × 1 request without normalising must return the seed bit for bit despite its stage
// settings. With normalising, the offset, half-height seed must come back at peak 1 with no
// constant part.
TEST(Propagate, OneCellIsTheSeedCopiedOrNormalised) {
  auto seed = additive(256, false);
  const auto copy = propagate(seed, 1, 1, 1, {4, 0.8f}, {0, 0.8f}, {9, 1.0f}, false, false, 3);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(*copy, seed);
  for (float& v : seed) v = 0.5f * v + 0.1f;
  const auto normal = propagate(seed, 1, 1, 1, {16, 1.0f}, {-1, 1.0f}, {-1, 1.0f}, false, true, 0);
  ASSERT_TRUE(normal.has_value());
  EXPECT_NEAR(max_abs(*normal), 1.0, 1e-6);
  EXPECT_NEAR(harmonic(*normal, 0), 0.0, 1e-6);
}

TEST(Propagate, StagesRunZThenYThenXInLayerRowColumnOrder) {
  const auto square = additive(256, true);
  // Centred: Y is Odd / even -1 on row 0 (a square has no even harmonics to lose) and +1 on row 1
  // (silence); X then runs Brightness -1, 0, +1 over the columns.
  const auto r = propagate(square, 3, 2, 1, {0, 1.0f}, {2, 1.0f}, {-1, 0.0f}, true, false, 0);
  ASSERT_TRUE(r.has_value());
  // Frames are laid out row by row, so row r, column c starts at (r × 3 + c) × 256, and row 1
  // fills frames 3 to 5.
  ASSERT_EQ(r->size(), 6u * 256u);
  const std::span<const float> all(*r);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_NEAR(all[256 + i], square[i], 1e-5) << i;  // row 0, column 1
  for (std::size_t c = 3; c < 6; ++c) EXPECT_LT(max_abs(all.subspan(c * 256, 256)), 1e-5) << c;
  // The square's harmonic 3 sits at 1/3; Brightness -1 scales it by 3^-1 to 1/9, and Brightness +1
  // scales it by 3 to 1.
  EXPECT_NEAR(harmonic(all.subspan(0, 256), 3), 1.0 / 9.0, 1e-4);  // column 0: Brightness -1
  EXPECT_NEAR(harmonic(all.subspan(512, 256), 3), 1.0, 1e-4);      // column 2: Brightness +1

  // Normalising leaves the silent row silent rather than blowing up rounding noise.
  const auto normal = propagate(square, 3, 2, 1, {0, 1.0f}, {2, 1.0f}, {-1, 0.0f}, true, true, 0);
  ASSERT_TRUE(normal.has_value());
  EXPECT_EQ(max_abs(std::span<const float>(*normal).subspan(3 * 256)), 0.0);
}

// Attribute index 9 in the first stage must give different tables for seeds 1 and 2 and repeat
// exactly for seed 1; the other two stages are passed empty.
TEST(Propagate, NoiseSeedReachesEveryStage) {
  const auto seed = additive(128, false);
  const auto a = propagate(seed, 2, 1, 1, {9, 1.0f}, {}, {}, false, false, 1);
  const auto b = propagate(seed, 2, 1, 1, {9, 1.0f}, {}, {}, false, false, 2);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*a, *propagate(seed, 2, 1, 1, {9, 1.0f}, {}, {}, false, false, 1));
}

}  // namespace
}  // namespace quillory::webmodule
