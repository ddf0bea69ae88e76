#include "webmodule/processing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace quillory::webmodule {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<float> sine(std::size_t n, double phase_cycles = 0.0) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(
        std::sin(2.0 * std::numbers::pi * (static_cast<double>(i) / n + phase_cycles)));
  }
  return x;
}

TEST(Processing, RefusesWhatAreNotWholeFrames) {
  const std::vector<float> five(5, 0.1f);
  const std::string zero = "frame size must be > 0";
  const std::string ragged = "5 samples is not a whole number of 2-sample frames";
  EXPECT_EQ(normalize(five, 0, false, 1.0f).error(), zero);
  EXPECT_EQ(remove_dc(five, 0).error(), zero);
  EXPECT_EQ(align_zero_crossings(five, 2).error(), ragged);
  EXPECT_EQ(normalize(five, 2, true, 1.0f).error(), ragged);
  // Empty buffers are zero whole frames.
  EXPECT_TRUE(remove_dc({}, 4)->empty());
}

TEST(Processing, NormalizeScalesToThePeakOfTheNumbers) {
  struct Case {
    const char* what;
    std::vector<float> in;
    std::vector<float> want;
  };
  const Case cases[] = {
      {"peak 0.5 doubles", {0.5f, -0.25f, 0.1f}, {1.0f, -0.5f, 0.2f}},
      {"silence stays", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {"a peak of 1e-9 stays", {1e-9f, -1e-9f, 0.0f}, {1e-9f, -1e-9f, 0.0f}},
      {"a NaN stays, the rest scale", {0.25f, kNaN, -0.5f}, {0.5f, kNaN, -1.0f}},
  };
  for (const auto& c : cases) {
    const auto out = normalize(c.in, c.in.size(), false, 1.0f);
    ASSERT_TRUE(out) << c.what;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      if (std::isnan(c.want[i]))
        EXPECT_TRUE(std::isnan((*out)[i])) << c.what;
      else
        EXPECT_EQ((*out)[i], c.want[i]) << c.what << " at " << i;
    }
  }
  // Per frame, each frame reaches the target on its own; together, the loudest does.
  const std::vector<float> two = {0.5f, -0.5f, 0.25f, 0.0f};
  EXPECT_EQ(*normalize(two, 2, true, 0.8f), (std::vector<float>{0.8f, -0.8f, 0.8f, 0.0f}));
  EXPECT_EQ(*normalize(two, 2, false, 1.0f), (std::vector<float>{1.0f, -1.0f, 0.5f, 0.0f}));
  EXPECT_FALSE(normalize(two, 2, false, kNaN));
}

TEST(Processing, RemoveDcCentresEachFrame) {
  const auto constant = remove_dc(std::vector<float>(8, 0.25f), 8);
  for (float v : *constant) EXPECT_EQ(v, 0.0f);
  const auto s = sine(2048);
  const auto centred = remove_dc(s, 2048);
  for (std::size_t i = 0; i < s.size(); ++i) ASSERT_NEAR((*centred)[i], s[i], 1e-6f);
  // Frames on their own: the second frame's offset does not move the first.
  EXPECT_EQ(*remove_dc({{1.0f, -1.0f, 3.0f, 5.0f}}, 2),
            (std::vector<float>{1.0f, -1.0f, -1.0f, 1.0f}));
  // A sample that is not finite stays put and does not spread into the others.
  const auto holed = remove_dc({{0.5f, kNaN, 0.5f, kInf}}, 4);
  EXPECT_EQ((*holed)[0], 0.0f);
  EXPECT_TRUE(std::isnan((*holed)[1]));
  EXPECT_EQ((*holed)[2], 0.0f);
  EXPECT_EQ((*holed)[3], kInf);
}

TEST(Processing, AlignRotatesToTheNearestRisingCrossing) {
  const std::size_t n = 2048;
  // A sine from phase 0 already starts at its crossing.
  const auto s = sine(n);
  EXPECT_EQ(*align_zero_crossings(s, n), s);
  // A cosine rises through zero only at 3N/4 (distance N/4): rotated left by 3N/4.
  std::vector<float> cosine(n);
  for (std::size_t i = 0; i < n; ++i)
    cosine[i] = static_cast<float>(std::cos(2.0 * std::numbers::pi * i / n));
  cosine[3 * n / 4] = 0.0f;  // cos(3 pi / 2) rounds to -1.8e-16, which would move the crossing
  const auto aligned = *align_zero_crossings(cosine, n);
  for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(aligned[k], cosine[(k + 3 * n / 4) % n]);
  // Crossings at 100 and N - 100: equally near, the lower index wins.
  std::vector<float> two(n, 0.5f);
  for (std::size_t i = 50; i < 100; ++i) two[i] = -0.5f;
  for (std::size_t i = n - 150; i < n - 100; ++i) two[i] = -0.5f;
  const auto rotated = *align_zero_crossings(two, n);
  for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(rotated[k], two[(k + 100) % n]);
  // Never below zero, or a NaN before every rise: unchanged.
  const std::vector<float> positive = {0.0f, 0.3f, 0.0f, 0.1f};
  EXPECT_EQ(*align_zero_crossings(positive, 4), positive);
  const auto nan_rise = *align_zero_crossings({{kNaN, 0.5f, -0.5f, kNaN}}, 4);
  EXPECT_EQ(nan_rise[1], 0.5f);
}

}  // namespace
}  // namespace quillory::webmodule
