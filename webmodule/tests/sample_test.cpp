// Building frames from audio: pitch detection, cycles, spectral snapshots, slices, resampling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_signals.hpp"
#include "webmodule/sample.hpp"

namespace quillory::webmodule {
namespace {

using testing::harmonic;
using testing::max_abs;
using testing::saw;
using testing::sine;
using testing::kTwoPi;

// Quiet NaN serves both as a damaged sample and as an impossible pitch in the refusal tables
// below.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// At 44100 Hz a 110 Hz saw repeats every 44100 / 110 ≈ 400.9 samples; four seconds are analysed
// and the estimate must land within a tenth of a sample.
TEST(DetectPeriod, SawAt110HzGivesItsPeriod) {
  const auto x = saw(110.0, 44100.0, 4 * 44100);
  const auto period = detect_period(x, 44100.0, 20.0, 2000.0);
  ASSERT_TRUE(period.has_value());
  EXPECT_NEAR(*period, 44100.0 / 110.0, 0.1);
}

TEST(DetectPeriod, DamagedSamplesDoNotHideThePitch) {
  auto x = saw(110.0, 44100.0, 4 * 44100);
  // Starting at sample 1000 and stepping by the odd stride 9973, the damaged indices alternate
  // between odd (NaN) and even (infinity), about 18 hits over 176400 samples; the tolerance widens
  // to half a sample.
  for (std::size_t i = 1000; i < x.size(); i += 9973) x[i] = (i % 2) ? kNaN : std::numeric_limits<float>::infinity();
  const auto period = detect_period(x, 44100.0, 20.0, 2000.0);
  ASSERT_TRUE(period.has_value());
  EXPECT_NEAR(*period, 44100.0 / 110.0, 0.5);
}

TEST(DetectPeriod, NoneForSilenceShortAudioAndImpossibleRates) {
  const std::vector<float> silence(4 * 44100, 0.0f);
  const auto x = saw(110.0, 44100.0, 4 * 44100);
  // 6615 + 2205 + 1 = 8821 samples, one fewer than the 8822 the comment names as the minimum.
  const auto short_saw = saw(110.0, 44100.0, 6615 + 2205 + 1);  // one short of W + L + 2
  struct Case {
    const char* what;
    std::span<const float> samples;
    double rate, lowest, highest;
  } cases[] = {
      {"silence", silence, 44100, 20, 2000},
      {"empty", {}, 44100, 20, 2000},
      {"shorter than the analysis", short_saw, 44100, 20, 2000},
      {"sample rate 0", x, 0, 20, 2000},
      {"sample rate NaN", x, std::nan(""), 20, 2000},
      {"infinite sample rate", x, INFINITY, 20, 2000},
      {"lowest 0 Hz", x, 44100, 0, 2000},
      {"smallest lag above the largest", x, 44100, 2000, 20},
  };
  // Every case, whether the audio or the rate limits are at fault, must yield no period rather
  // than an error value.
  for (const auto& c : cases) {
    EXPECT_FALSE(detect_period(c.samples, c.rate, c.lowest, c.highest).has_value()) << c.what;
  }
}

// A period of 1.9 counts as not positive, as NaN does; the count cap is 65536 frames per request.
TEST(ExtractCycles, RefusesBadArguments) {
  const auto x = sine(0.01, 1000);
  struct Case {
    double period;
    std::size_t count, size;
    std::size_t audio;
    const char* message;
  } cases[] = {
      {1.9, 1, 64, 1000, "period, frame count and frame size must be positive"},
      {std::nan(""), 1, 64, 1000, "period, frame count and frame size must be positive"},
      {100, 0, 64, 1000, "period, frame count and frame size must be positive"},
      {100, 1, 0, 1000, "period, frame count and frame size must be positive"},
      {100, 1, 64, 103, "audio is shorter than one cycle"},
      {100, 1, 64, 0, "audio is shorter than one cycle"},
      {1e300, 1, 64, 1000, "audio is shorter than one cycle"},
      {100, 1u << 20, 2048, 1000, "frame count 1048576 is more than the 65536 one request can make"},
  };
  for (const auto& c : cases) {
    // The source holds 1000 samples, so every `audio` length in the table must be at most 1000 for
    // `first` to be valid.
    const auto r = extract_cycles(std::span(x).first(c.audio), c.period, c.count, c.size, true);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
}

// Frequency 0.01 cycles per sample gives period 100; shifting the phase back by 0.035 cycles puts
// the rising crossing at 3.5 samples.
TEST(ExtractCycles, OneCycleStartsAtTheZeroCrossingNearestSampleOne) {
  // A sine of period 100 whose rising crossing sits at 3.5: the cycle starts there.
  const auto x = sine(0.01, 2000, 1.0, -kTwoPi * 0.035);
  const auto r = extract_cycles(x, 100.0, 1, 50, true);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 50u);
  // The 100-sample cycle is squeezed into 50 samples, so it is compared with a one-cycle sine of
  // length 50 to within 2e-3.
  for (std::size_t j = 0; j < 50; ++j) EXPECT_NEAR((*r)[j], std::sin(kTwoPi * j / 50.0), 2e-3) << j;

  // Without aligning, the cycle is read from sample 1 on.
  const auto plain = extract_cycles(x, 100.0, 1, 50, false);
  ASSERT_TRUE(plain.has_value());
  EXPECT_NEAR((*plain)[0], x[1], 1e-6);
}

// Each ramp value equals its index, so the output shows where each cycle was read: span = 1000 -
// 100 - 3 = 897.
TEST(ExtractCycles, CyclesSpreadOverTheWholeAudio) {
  // A ramp: cycle k of three reads from 1, the middle and span = length - period - 3.
  std::vector<float> ramp(1000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  const auto r = extract_cycles(ramp, 100.0, 3, 10, false);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 30u);
  EXPECT_FLOAT_EQ((*r)[0], 1.0f);
  // The middle cycle starts half-way between 1 and 897, at 449.
  EXPECT_FLOAT_EQ((*r)[10], 1.0f + (897.0f - 1.0f) / 2.0f);
  EXPECT_FLOAT_EQ((*r)[20], 897.0f);
  // Ten samples stand for a 100-sample cycle, a stride of 10, so the last sample of the third
  // cycle reads 897 + 9 × 10.
  EXPECT_FLOAT_EQ((*r)[29], 897.0f + 90.0f);
}

// A 3000 window is reported as 4096, so the window grows to a power of two before the 4000-sample
// audio is checked; 2^31 is already one and stays.
TEST(SpectralSnapshots, RefusesBadArgumentsAndShortAudio) {
  const std::vector<float> x(4000, 0.1f);
  const std::string positive = "frame count, frame size, pitch and window must be positive";
  struct Case {
    std::size_t count, size;
    float pitch;
    std::size_t window;
    std::string message;
  } cases[] = {
      {0, 2048, 110, 1024, positive},
      {1, 3, 110, 1024, positive},
      {1, 2048, 0, 1024, positive},
      {1, 2048, kNaN, 1024, positive},
      {1, 2048, 110, 15, positive},
      {1, 2048, 110, 3000, "audio is shorter than the 4096-sample window"},
      {1, 2048, 110, std::size_t{1} << 31, "audio is shorter than the 2147483648-sample window"},
  };
  for (const auto& c : cases) {
    const auto r = spectral_snapshots(x, 44100.0f, c.count, c.size, c.pitch, c.window, 256);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
}

// At 110 Hz harmonic 200 sits at 22000 Hz, below 22050, and 201 would pass it; at 50 Hz the cap of
// 256 binds first. No constant part remains in either case.
TEST(SpectralSnapshots, RebuildsHarmonicsUpToTheLimits) {
  const auto x = saw(110.0, 44100.0, 44100);
  struct Case {
    float pitch;
    std::size_t last;  // the highest harmonic rebuilt
  } cases[] = {{110.0f, 200}, {50.0f, 256}};
  for (const auto& c : cases) {
    const auto r = spectral_snapshots(x, 44100.0f, 1, 2048, c.pitch, 4096, 256);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 2048u);
    EXPECT_GT(harmonic(*r, c.last), 1e-3) << c.pitch;
    EXPECT_LT(harmonic(*r, c.last + 1), 1e-5) << c.pitch;
    EXPECT_LT(harmonic(*r, 0), 1e-5) << c.pitch;
  }
}

// Of a 64-sample frame, sample 0 should be a zero crossing and sample 16, a quarter cycle in, the
// positive peak.
TEST(SpectralSnapshots, PureToneComesBackInSinePhase) {
  const auto x = sine(110.0 / 44100.0, 20000);
  const auto r = spectral_snapshots(x, 44100.0f, 1, 64, 110.0f, 4096, 256);
  ASSERT_TRUE(r.has_value());
  const float peak = static_cast<float>(max_abs(*r));
  ASSERT_GT(peak, 0.0f);
  EXPECT_NEAR((*r)[0] / peak, 0.0f, 1e-3);
  EXPECT_NEAR((*r)[16] / peak, 1.0f, 1e-3);  // a quarter cycle in
}

// Three 4096-sample blocks, only the middle one carrying the tone.
TEST(SpectralSnapshots, OneFromTheMiddleTwoFromTheEnds) {
  // Loud only in the middle: one snapshot hears it, two (start and end) hear silence.
  std::vector<float> x(3 * 4096, 0.0f);
  const auto tone = sine(110.0 / 44100.0, 4096);
  std::copy(tone.begin(), tone.end(), x.begin() + 4096);
  const auto one = spectral_snapshots(x, 44100.0f, 1, 64, 110.0f, 4096, 16);
  const auto two = spectral_snapshots(x, 44100.0f, 2, 64, 110.0f, 4096, 16);
  ASSERT_TRUE(one.has_value() && two.has_value());
  EXPECT_GT(max_abs(*one), 100.0);
  EXPECT_EQ(max_abs(*two), 0.0);
}

// 10000 samples hold four whole 2048-sample frames (8192); the remaining 1808 are dropped.
TEST(SliceFixed, CutsToWholeFramesOrRefuses) {
  const std::vector<float> x(10000, 0.5f);
  const auto r = slice_fixed(x, 2048);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->size(), 4u * 2048u);
  EXPECT_EQ(slice_fixed(x, 0).error(), "frame size must be > 0");
  EXPECT_EQ(slice_fixed(std::span(x).first(2047), 2048).error(), "audio is shorter than one 2048-sample frame");
  EXPECT_EQ(slice_fixed({}, 2048).error(), "audio is shorter than one 2048-sample frame");
}

// The first frame holds one cycle and the second two; after resampling to 16 each keeps its cycle
// count.
TEST(ResampleTable, ResamplesEveryFrameAfterTheShapeCheck) {
  auto two = sine(1.0 / 8.0, 8);
  const auto second = sine(2.0 / 8.0, 8);
  two.insert(two.end(), second.begin(), second.end());
  const auto r = resample_table(two, 8, 16);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 32u);
  const auto expect_first = sine(1.0 / 16.0, 16), expect_second = sine(2.0 / 16.0, 16);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_NEAR((*r)[i], expect_first[i], 1e-5);
    EXPECT_NEAR((*r)[16 + i], expect_second[i], 1e-5);
  }
  EXPECT_EQ(resample_table(two, 0, 16).error(), "frame size must be > 0");
  EXPECT_EQ(resample_table(two, 5, 16).error(), "16 samples is not a whole number of 5-sample frames");
  EXPECT_EQ(resample_table(two, 8, 0).error(), "frame size must be > 0");
  // Empty input is zero whole frames and passes, yielding an empty table.
  EXPECT_TRUE(resample_table({}, 8, 16)->empty());
}

// A limit of 1 keeps only the fundamental at its full level and removes the third harmonic; a
// limit of the largest size keeps the length, and an empty frame stays empty.
TEST(BandlimitFrame, KeepsHarmonicsUpToTheLimit) {
  const auto square = testing::additive(256, true);
  const auto r = bandlimit_frame(square, 1);
  ASSERT_EQ(r.size(), 256u);
  EXPECT_NEAR(harmonic(r, 1), 1.0, 1e-4);
  EXPECT_LT(harmonic(r, 3), 1e-5);
  EXPECT_EQ(bandlimit_frame(square, std::numeric_limits<std::size_t>::max()).size(), 256u);
  EXPECT_TRUE(bandlimit_frame({}, 4).empty());
}

}  // namespace
}  // namespace quillory::webmodule
