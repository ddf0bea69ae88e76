// Picture lines to frames.
#include <gtest/gtest.h>

#include <cmath>

#include "webmodule/image.hpp"

namespace quillory::webmodule {
namespace {

// A plain reading: no smoothing, raw ends, no normalising.
ImageSettings plain(std::size_t frame_size, std::vector<ImageAxis> axes) {
  ImageSettings s;
  s.frame_size = frame_size;
  s.smoothing = 0.0f;
  s.loop = ImageLoop::Raw;
  s.normalize = false;
  s.axes = std::move(axes);
  return s;
}

// `lines` flat lines, the top one white and the bottom one black.
std::vector<float> gradient(std::size_t lines, std::size_t width) {
  std::vector<float> luma;
  for (std::size_t i = 0; i < lines; ++i) {
    luma.insert(luma.end(), width, static_cast<float>(lines - 1 - i) / static_cast<float>(lines - 1));
  }
  return luma;
}

TEST(ImageFrames, LinesReadFromTheBottomUpUnlessFlipped) {
  auto s = plain(8, {{ImageRole::Image, 64}});
  const auto luma = gradient(64, 8);
  const auto r = image_frames(luma, s);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 64u * 8u);
  EXPECT_FLOAT_EQ(r->front(), -1.0f);
  EXPECT_FLOAT_EQ(r->back(), 1.0f);
  s.flip = true;
  EXPECT_FLOAT_EQ(image_frames(luma, s)->front(), 1.0f);
  s.normalize = true;  // flat lines have nothing left after the mean
  const auto flat = image_frames(luma, s);
  ASSERT_TRUE(flat.has_value());
  for (float v : *flat) ASSERT_EQ(v, 0.0f);
}

TEST(ImageFrames, PixelMappingAndLoops) {
  // Gamma 0.5 lifts 0.25 to 0.5, which is the middle: sample 0.
  auto s = plain(4, {});
  s.gamma = 0.5f;
  EXPECT_EQ(*image_frames(std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}, s), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));

  // Mirror reads half a line forward and back: symmetric frames.
  s = plain(16, {});
  s.loop = ImageLoop::Mirror;
  ASSERT_EQ(image_line_width(s), 8u);
  const std::vector<float> ramp = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
  const auto mirrored = image_frames(ramp, s);
  ASSERT_TRUE(mirrored.has_value());
  for (std::size_t k = 0; k < 16; ++k) EXPECT_FLOAT_EQ((*mirrored)[k], (*mirrored)[15 - k]) << k;

  // Crossfade brings both ends to the mean of the end samples.
  s = plain(100, {});
  s.loop = ImageLoop::Crossfade;
  std::vector<float> line(100);
  for (std::size_t k = 0; k < 100; ++k) line[k] = static_cast<float>(k) / 99.0f;
  const auto looped = image_frames(line, s);
  ASSERT_TRUE(looped.has_value());
  EXPECT_FLOAT_EQ(looped->front(), 0.0f);
  EXPECT_FLOAT_EQ(looped->back(), 0.0f);
}

TEST(ImageFrames, ContrastAxisMakesRowsOfSteps) {
  auto s = plain(4, {{ImageRole::Image, 64}, {ImageRole::Contrast, 8}});
  std::vector<float> luma(64 * 4, 0.75f);
  const auto r = image_frames(luma, s);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 512u * 4u);
  for (std::size_t row = 0; row < 8; ++row) {
    const float sweep = (2.0f * static_cast<float>(row) / 7.0f - 1.0f) * 0.6f;
    const float v = std::clamp(0.25f * std::exp2(2.0f * sweep) + 0.5f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ((*r)[row * 64 * 4 + 5 * 4], 2.0f * v - 1.0f) << row;
  }
}

TEST(ImageFrames, RefusesUnreadPicturesAndTooManyFrames) {
  auto s = plain(8, {{ImageRole::Image, 4}});
  EXPECT_EQ(image_frames(std::vector<float>(31, 0.5f), s).error(), "The image is still being read.");
  s.axes = {{ImageRole::Image, 16}, {ImageRole::Contrast, 16}, {ImageRole::Brightness, 8}};
  EXPECT_EQ(image_frames(std::vector<float>(16 * 8, 0.5f), s).error(), "That makes 2048 frames; use fewer steps (at most 1024).");
  s.frame_size = 0;
  EXPECT_EQ(image_frames(std::vector<float>(8, 0.5f), s).error(), "frame size must be > 0");
  // Pixels that are not numbers read as black rather than spreading.
  s = plain(2, {});
  EXPECT_EQ(*image_frames(std::vector<float>{std::nanf(""), 1.0f}, s), (std::vector<float>{-1.0f, 1.0f}));
}

}  // namespace
}  // namespace quillory::webmodule
