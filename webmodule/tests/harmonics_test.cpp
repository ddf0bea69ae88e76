#include "webmodule/harmonics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quillory::webmodule {
namespace {

constexpr double kPi = std::numbers::pi;

std::vector<float> partial(std::size_t n, int harmonic, double amplitude, double phase) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(amplitude * std::cos(2.0 * kPi * harmonic * i / n + phase));
  }
  return x;
}

float peak(const std::vector<float>& x) {
  float p = 0.0f;
  for (float v : x) p = std::max(p, std::fabs(v));
  return p;
}

TEST(Harmonics, LevelsAndPhasesOfSinglePartials) {
  const std::size_t n = 2048;
  const auto cosine = frame_spectrum(partial(n, 3, 0.5, 0.0));
  ASSERT_EQ(cosine.magnitudes.size(), n / 2);
  for (std::size_t k = 0; k < n / 2; ++k) {
    ASSERT_NEAR(cosine.magnitudes[k], k == 3 ? 0.5f : 0.0f, 1e-5f) << k;
  }
  EXPECT_NEAR(cosine.phases[3], 0.0f, 1e-5f);
  EXPECT_NEAR(frame_phases(partial(n, 3, 0.5, -kPi / 2))[3], -kPi / 2, 1e-5);
  // Magnitude 0 is the constant part's size, not its sign.
  EXPECT_NEAR(frame_magnitudes(std::vector<float>(n, -0.25f))[0], 0.25f, 1e-6f);
  // Odd lengths and frames too short for harmonics.
  EXPECT_EQ(frame_magnitudes(std::vector<float>(7, 1.0f)).size(), 3u);
  EXPECT_TRUE(frame_magnitudes(std::vector<float>(1, 1.0f)).empty());
  EXPECT_TRUE(frame_phases({}).empty());
}

TEST(Harmonics, FrameFromSpectrum) {
  // Magnitudes [0, 1] without phases: one sine cycle of amplitude 1.
  const std::vector<float> m = {0.0f, 1.0f};
  const auto sine = *frame_from_spectrum(m, {}, 64);
  for (std::size_t i = 0; i < 64; ++i)
    ASSERT_NEAR(sine[i], std::sin(2.0 * kPi * i / 64), 1e-6) << i;
  // Round trip at an odd length, phases and all.
  const auto x = partial(101, 7, 0.3, 1.0);
  const auto back = *frame_from_spectrum(frame_magnitudes(x), frame_phases(x), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(back[i], x[i], 1e-5f);
  // Magnitudes past the highest harmonic are dropped; lengths 0 and 1 work; huge lengths refused.
  EXPECT_EQ(*frame_from_spectrum(std::vector<float>(50, 1.0f), {}, 1), std::vector<float>{1.0f});
  EXPECT_TRUE(frame_from_spectrum(m, {}, 0)->empty());
  EXPECT_FALSE(frame_from_spectrum(m, {}, kMaxResultSamples + 1));
}

TEST(Harmonics, WithPhasesKeepsLevelsAndTheSignOfTheConstantPart) {
  const auto constant = with_phases(std::vector<float>(256, -0.25f), std::vector<float>(128, 1.0f));
  for (float v : constant) ASSERT_NEAR(v, -0.25f, 1e-6f);
  // Too short for harmonics: the frame is all constant part and comes back as it was.
  EXPECT_EQ(with_phases(std::vector<float>{0.7f}, {}), std::vector<float>{0.7f});
  EXPECT_TRUE(with_phases({}, {}).empty());
  // Align, Randomize, Align: the same frame as one Align.
  const auto saw = *basic_shape("Saw", 512);
  const auto once = align_phases(saw);
  const auto again = align_phases(randomize_phases(align_phases(saw), 1234));
  for (std::size_t i = 0; i < saw.size(); ++i) ASSERT_NEAR(again[i], once[i], 1e-4f) << i;
  // Match phases: a cosine takes a sine's phases.
  const auto matched = match_phases(partial(256, 1, 0.5, 0.0), partial(256, 1, 1.0, -kPi / 2));
  for (std::size_t i = 0; i < 256; ++i)
    ASSERT_NEAR(matched[i], 0.5 * std::sin(2 * kPi * i / 256), 1e-5);
}

TEST(Harmonics, RandomPhasesFollowTheSeed) {
  // The generator by hand: seed 1 gives state 2654435761, then one xorshift step.
  std::uint32_t x = 2654435761u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  const auto phases = random_phases(3, 1);
  EXPECT_EQ(phases[0], static_cast<float>((x / 4294967296.0 * 2.0 - 1.0) * kPi));
  EXPECT_EQ(random_phases(3, 1), phases);
  EXPECT_NE(random_phases(3, 2), phases);
  // A seed whose product wraps to 0 starts from 1 instead of staying at 0 forever.
  const auto zero = random_phases(4, 0);
  EXPECT_NE(zero[0], zero[1]);
  for (float p : random_phases(1000, 77)) ASSERT_TRUE(p >= -kPi && p < kPi);
}

TEST(Harmonics, BasicShapes) {
  struct Case {
    const char* name;
    int harmonic;
    float level;  // relative to harmonic 1
  };
  const Case cases[] = {{"Sine", 2, 0.0f},         {"Saw", 2, 0.5f},        {"Saw", 3, 1.0f / 3},
                        {"Square", 2, 0.0f},       {"Square", 3, 1.0f / 3}, {"Triangle", 2, 0.0f},
                        {"Triangle", 3, 1.0f / 9}, {"Pulse", 4, 0.0f}};
  for (const auto& c : cases) {
    const auto shape = basic_shape(c.name, 2048);
    ASSERT_TRUE(shape) << c.name;
    EXPECT_EQ(peak(*shape), 1.0f) << c.name;
    const auto m = frame_magnitudes(*shape);
    EXPECT_NEAR(m[c.harmonic] / m[1], c.level, 1e-5f) << c.name << " harmonic " << c.harmonic;
  }
  // The square has no even harmonics at all.
  const auto square = frame_magnitudes(*basic_shape("Square", 2048));
  for (std::size_t k = 2; k < square.size(); k += 2) ASSERT_NEAR(square[k], 0.0f, 1e-5f) << k;
  EXPECT_EQ(basic_shape("Noise", 64).error(), "unknown shape: Noise");
  EXPECT_EQ(*basic_shape("Sine", 1), std::vector<float>{0.0f});
}

TEST(Harmonics, MinimizePeak) {
  // A saw in sine phase has a sharp edge; its phases can spread it lower at the same levels.
  std::vector<float> m(1024, 0.0f);
  for (std::size_t k = 1; k < 1024; ++k) m[k] = 1.0f / k;
  const auto saw = *frame_from_spectrum(m, {}, 2048);
  const auto lowered = minimize_peak(saw);
  EXPECT_GT(lowered.gain_db, 0.5);
  EXPECT_NEAR(peak(lowered.frame), peak(saw), 1e-5f);  // scaled back to the old peak
  const auto levels = frame_magnitudes(lowered.frame);
  const float gain = std::pow(10.0f, static_cast<float>(lowered.gain_db) / 20);
  for (std::size_t k = 1; k < 40; ++k) ASSERT_NEAR(levels[k], m[k] * gain, 1e-3f) << k;
  // Already as low as it goes, silent, or holding NaN: unchanged at 0 dB.
  const std::vector<float> frames[] = {
      partial(512, 1, 1.0, 0.0), std::vector<float>(64, 0.0f), {0.5f, NAN, -0.5f, 0.0f}};
  for (const auto& f : frames) {
    const auto same = minimize_peak(f);
    EXPECT_EQ(same.gain_db, 0.0);
    ASSERT_EQ(same.frame.size(), f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      ASSERT_TRUE(same.frame[i] == f[i] || (std::isnan(f[i]) && std::isnan(same.frame[i])));
    }
  }
}

}  // namespace
}  // namespace quillory::webmodule
