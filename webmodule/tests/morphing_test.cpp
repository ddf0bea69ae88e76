#include "webmodule/morphing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "webmodule/harmonics.hpp"

namespace quillory::webmodule {
namespace {

constexpr double kPi = std::numbers::pi;

std::vector<float> partial(std::size_t n, int harmonic, double amplitude, double phase,
                           double offset = 0.0) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(offset + amplitude * std::cos(2.0 * kPi * harmonic * i / n + phase));
  }
  return x;
}

std::vector<float> concat(std::initializer_list<std::vector<float>> frames) {
  std::vector<float> out;
  for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

void expect_near(const std::vector<float>& got, const std::vector<float>& want, float tolerance,
                 const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_NEAR(got[i], want[i], tolerance) << what << " at " << i;
}

TEST(Morphing, MidpointsOfTwoFrames) {
  const std::size_t n = 256;
  const auto s = partial(n, 1, 1.0, -kPi / 2), inverse = partial(n, 1, 1.0, kPi / 2);
  // Crossfading a sine into its inverse passes through silence ...
  expect_near(morph(s, inverse, 0.5f, false), std::vector<float>(n, 0.0f), 1e-6f, "crossfade");
  // ... the spectral morph keeps the level and turns the phase half-way (to 0 or pi).
  const auto half = morph(s, inverse, 0.5f, true);
  const auto m = frame_magnitudes(half);
  EXPECT_NEAR(m[1], 1.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(std::remainder(frame_phases(half)[1], kPi)), 0.0, 1e-4);
  // Constant parts of -0.2 and +0.2 meet at 0; the ends are the frames themselves.
  const auto low = partial(n, 2, 0.3, 0.0, -0.2), high = partial(n, 2, 0.3, 0.0, 0.2);
  expect_near(morph(low, high, 0.5f, true), partial(n, 2, 0.3, 0.0), 1e-5f, "constant part");
  EXPECT_EQ(morph(low, high, 0.0f, true), low);
  EXPECT_EQ(morph(low, high, 1.5f, true), high);
}

TEST(Morphing, InterpolateFramesAndAt) {
  const std::vector<float> a = {0.0f, 0.0f}, b = {1.0f, -1.0f};
  EXPECT_EQ(*interpolate_frames(a, b, 3, false),
            (std::vector<float>{0.25f, -0.25f, 0.5f, -0.5f, 0.75f, -0.75f}));
  EXPECT_TRUE(interpolate_frames(a, b, 0, true)->empty());
  const std::vector<float> positions = {0.0f, 0.5f, 1.0f};
  EXPECT_EQ(*interpolate_at(a, b, positions, false),
            (std::vector<float>{0.0f, 0.0f, 0.5f, -0.5f, 1.0f, -1.0f}));
  // Spectral interpolation at k / (count + 1) is the morph at those positions.
  const auto x = partial(64, 1, 1.0, 0.0), y = partial(64, 3, 0.5, 1.0, 0.1);
  const auto frames = *interpolate_frames(x, y, 3, true);
  expect_near(std::vector<float>(frames.begin() + 64, frames.begin() + 128),
              morph(x, y, 0.5f, true), 0.0f, "middle frame");
  // Refusals.
  const std::vector<float> three = {1, 2, 3};
  EXPECT_EQ(interpolate_frames(a, three, 2, true).error(), "frames must share a length");
  EXPECT_EQ(interpolate_at(a, three, positions, false).error(), "frames must share a length");
  EXPECT_FALSE(interpolate_at(a, b, std::vector<float>{NAN}, false));
  EXPECT_FALSE(
      interpolate_frames(std::vector<float>(2048), std::vector<float>(2048), 1u << 20, true));
}

TEST(Morphing, BlendFrames) {
  const std::size_t n = 128;
  const auto f1 = partial(n, 1, 1.0, 0.0), f2 = partial(n, 2, 0.5, 0.3),
             f3 = partial(n, 3, 0.8, -1.0, 0.1);
  const auto three = concat({f1, f2, f3});
  // Weights 2, 0, 2: the two-frame morph of the first and third at 0.5.
  const std::vector<float> w202 = {2.0f, 0.0f, 2.0f};
  EXPECT_EQ(*blend_frames(three, n, w202, true), morph(f1, f3, 0.5f, true));
  // Equal weights, crossfade: the mean of the three.
  const std::vector<float> w111 = {1.0f, 1.0f, 1.0f};
  std::vector<float> mean(n);
  for (std::size_t i = 0; i < n; ++i) mean[i] = (f1[i] + f2[i] + f3[i]) / 3.0f;
  expect_near(*blend_frames(three, n, w111, false), mean, 1e-6f, "crossfade mean");
  // Spectral, three frames: levels averaged, constant part carried.
  const auto spectral = *blend_frames(three, n, w111, true);
  const auto m = frame_magnitudes(spectral);
  EXPECT_NEAR(m[1], 1.0f / 3, 1e-5f);
  EXPECT_NEAR(m[2], 0.5f / 3, 1e-5f);
  EXPECT_NEAR(m[3], 0.8f / 3, 1e-5f);
  EXPECT_NEAR(frame_mean(spectral), 0.1f / 3, 1e-6f);
  // Nothing active: silence; one active: that frame whatever its weight.
  const std::vector<float> tiny = {1e-9f, 0.0f, 1e-10f}, one = {0.0f, 1e-3f, 0.0f};
  EXPECT_EQ(*blend_frames(three, n, tiny, true), std::vector<float>(n, 0.0f));
  EXPECT_EQ(*blend_frames(three, n, one, true), f2);
  // Refusals.
  const std::vector<float> w2 = {1.0f, 1.0f}, negative = {1.0f, 1.0f, -2.0f},
                           bad = {1.0f, NAN, 1.0f};
  EXPECT_EQ(blend_frames(concat({f1, f2}), n, w111, true).error(), "need one weight per frame");
  EXPECT_EQ(blend_frames(three, 0, w111, true).error(), "frame size must be > 0");
  EXPECT_EQ(blend_frames(three, 100, w111, true).error(),
            "384 samples is not a whole number of 100-sample frames");
  EXPECT_FALSE(blend_frames(three, n, negative, false));
  EXPECT_FALSE(blend_frames(three, n, bad, false));
  EXPECT_TRUE(blend_frames(concat({f1, f2}), n, w2, true));
}

TEST(Morphing, Easing) {
  struct Case {
    Curve curve;
    double u, amount, want;
  };
  const Case cases[] = {
      {Curve::Linear, 0.3, 0.6, 0.3},
      {Curve::In, 0.25, 0.6, std::pow(0.25, 2.8)},
      {Curve::Out, 0.25, 1.0, 1.0 - std::pow(0.75, 4.0)},
      {Curve::S, 0.25, 0.0, 0.25},
      {Curve::S, 0.75, 2.0, 1.0 - 0.5 * std::pow(0.5, 4.0)},  // amount clamped to 1
      {Curve::In, 0.5, -1.0, 0.5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ease(c.u, c.curve, c.amount), c.want);
  EXPECT_EQ(parse_curve("out").value(), Curve::Out);
  EXPECT_EQ(parse_curve("sideways").error(), "unknown curve: sideways");
}

// A grid of frames that are each a constant: the crossfade fills are then plain numbers.
std::vector<float> constants(const std::vector<float>& values, std::size_t n) {
  std::vector<float> out;
  for (float v : values) out.insert(out.end(), n, v);
  return out;
}

TEST(Morphing, GridFills) {
  const std::size_t n = 4;
  // A 3 x 3 grid keyed at its corners is a lattice: bilinear in the constants.
  std::vector<std::uint8_t> corners = {1, 0, 1, 0, 0, 0, 1, 0, 1};
  const auto grid = constants({0, 9, 2, 9, 9, 9, 4, 9, 8}, n);
  const auto lattice = *morph_grid(grid, n, {3, 3, 1}, corners, false, false);
  EXPECT_EQ(lattice, constants({0, 1, 2, 2, 3.5f, 5, 4, 6, 8}, n));
  // Keys at the corners and the centre are no lattice: inverse-distance blends.
  std::vector<std::uint8_t> five = corners;
  five[4] = 1;
  const auto idw = *morph_grid(grid, n, {3, 3, 1}, five, false, false);
  // Frame (1, 0): squared distances 1 to (0,0), (2,0) and the centre, 5 to the far corners.
  const float w[] = {1.0f, 1.0f, 1.0f, 0.2f, 0.2f};
  const float v[] = {0.0f, 2.0f, 9.0f, 4.0f, 8.0f};
  float total = 0, sum = 0;
  for (float x : w) total += x;
  for (int i = 0; i < 5; ++i) sum += w[i] / total * v[i];
  EXPECT_NEAR(idw[1 * n], sum, 1e-5f);
  EXPECT_EQ(idw[4 * n], 9.0f);  // a key stays
  // Only the keys' box is rebuilt, unless the whole grid is asked for.
  std::vector<std::uint8_t> left = {1, 0, 0, 1, 0, 0, 0, 0, 0};
  const auto boxed = *morph_grid(grid, n, {3, 3, 1}, left, false, false);
  EXPECT_EQ(boxed, grid);  // the box is column 0, rows 0 and 1: both keys
  const auto everything = *morph_grid(grid, n, {3, 3, 1}, left, false, true);
  EXPECT_EQ(everything, constants({0, 0, 0, 9, 9, 9, 9, 9, 9}, n));
  // A volume of two layers keyed at the 8 corners of 2 x 2 x 3 ... only corners of layers 0, 2.
  std::vector<std::uint8_t> vol(12, 0);
  for (std::size_t i : {0, 1, 2, 3, 8, 9, 10, 11}) vol[i] = 1;
  const auto volume = constants({0, 0, 0, 0, 5, 5, 5, 5, 2, 2, 2, 2}, n);
  EXPECT_EQ(*morph_grid(volume, n, {2, 2, 3}, vol, false, false),
            constants({0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, n));
  // Refusals.
  const std::vector<std::uint8_t> one_key = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(morph_grid(grid, n, {3, 3, 1}, one_key, true, false).error(),
            "Mark at least two keyframes (K, or double-click a cell).");
  EXPECT_FALSE(morph_grid(grid, n, {2, 3, 1}, corners, true, false));
  EXPECT_EQ(morph_grid(grid, n, {3, 3, 1}, std::vector<std::uint8_t>(4, 1), true, false).error(),
            "need one mark per frame");
}

TEST(Morphing, SpectralLatticeBlendsHarmonics) {
  // 2 x 1 keys, one frame between: the spectral midpoint.
  const std::size_t n = 64;
  const auto a = partial(n, 1, 1.0, 0.0), b = partial(n, 1, 0.5, 0.5);
  const auto grid = concat({a, std::vector<float>(n, 0.0f), b});
  const std::vector<std::uint8_t> marks = {1, 0, 1};
  const auto filled = *morph_grid(grid, n, {3, 1, 1}, marks, true, false);
  const auto mid = std::vector<float>(filled.begin() + n, filled.begin() + 2 * n);
  EXPECT_EQ(mid, *blend_frames(concat({a, b}), n, std::vector<float>{0.5f, 0.5f}, true));
}

TEST(Morphing, SpreadOverANewCount) {
  const std::size_t n = 2;
  const auto constant_frames = [&](std::initializer_list<float> values) {
    return constants(std::vector<float>(values), n);
  };
  struct Case {
    const char* what;
    std::vector<float> frames;
    std::vector<std::uint8_t> marks;
    std::size_t count;
    std::vector<float> want;
    std::vector<std::uint8_t> want_marks;
  };
  const Case cases[] = {
      {"4 keyed at 0 and 3 grow to 8",
       constant_frames({0, 9, 9, 7}),
       {1, 0, 0, 1},
       8,
       constant_frames({0, 1, 2, 3, 4, 5, 6, 7}),
       {1, 0, 0, 0, 0, 0, 0, 1}},
      {"10 keyed at 3 and 6 shrink to 8: only those two stay",
       constant_frames({9, 9, 9, 0, 9, 9, 7, 9, 9, 9}),
       {0, 0, 0, 1, 0, 0, 1, 0, 0, 0},
       8,
       constant_frames({0, 1, 2, 3, 4, 5, 6, 7}),
       {1, 0, 0, 0, 0, 0, 0, 1}},
      {"12 unkeyed to 4 keep frames 0, 4, 7 and 11",
       constant_frames({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
       std::vector<std::uint8_t>(12, 0),
       4,
       constant_frames({0, 4, 7, 11}),
       {0, 0, 0, 0}},
      {"to one frame: the first source",
       constant_frames({5, 6, 7}),
       {0, 0, 0},
       1,
       constant_frames({5}),
       {0}},
      {"one frame fills all", constant_frames({3}), {1}, 3, constant_frames({3, 3, 3}), {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto out = spread(c.frames, n, c.marks, c.count, false);
    ASSERT_TRUE(out) << c.what;
    EXPECT_EQ(out->frames, c.want) << c.what;
    EXPECT_EQ(out->marks, c.want_marks) << c.what;
  }
  const std::vector<std::uint8_t> none = {0, 0};
  EXPECT_EQ(spread(constant_frames({1, 2}), n, none, 0, true).error(),
            "A table needs at least one frame.");
  EXPECT_EQ(spread(constant_frames({1, 2}), n, std::vector<std::uint8_t>{0}, 2, true).error(),
            "need one mark per frame");
}

TEST(Morphing, PlaceOnANewGrid) {
  // An unmarked 2 x 2 grid keyed whole (as a resize does) onto 3 x 3: corners kept, the rest a
  // lattice, the marks where the corners landed.
  const std::size_t n = 2;
  const auto grid = constants({0, 2, 4, 8}, n);
  const std::vector<std::uint8_t> all = {1, 1, 1, 1};
  const auto placed = place(grid, n, all, 2, 2, 3, 3, false);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->frames, constants({0, 1, 2, 2, 3.5f, 5, 4, 6, 8}, n));
  EXPECT_EQ(placed->marks, (std::vector<std::uint8_t>{1, 0, 1, 0, 0, 0, 1, 0, 1}));
  const std::vector<std::uint8_t> one = {1, 0, 0, 0};
  EXPECT_EQ(place(grid, n, one, 2, 2, 3, 3, false).error(),
            "Mark at least two keyframes (K, or double-click a cell).");
  EXPECT_FALSE(place(grid, n, all, 2, 2, 0, 3, false));
}

}  // namespace
}  // namespace quillory::webmodule
