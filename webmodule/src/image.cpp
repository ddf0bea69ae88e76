/*
 * Turns a picture's brightness values into frames: axes give roles step counts, and every
 * combination of steps becomes one frame read from one pixel line, with contrast, brightness and
 * smoothing swept across their steps. Each line maps pixels to samples, is mirrored or has its
 * ends blended, is smoothed and normalized, and the frames are returned back to back.
 */
#include "webmodule/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "float_math.hpp"
#include "wavetable/dsp.hpp"
#include "wavetable/numeric.hpp"

namespace quillory::webmodule {
namespace {

constexpr std::size_t kMaxCells = 1024;          // frames one picture may become
constexpr float kNormalizeFloor = 0.001f;       // quieter lines become silent
constexpr std::size_t kRoleCount = 4;

// Product of the steps, stopping at a value past every limit so it cannot overflow.
std::uint64_t product(const std::vector<ImageAxis>& axes, std::optional<ImageRole> only) {
  std::uint64_t p = 1;
  for (const auto& a : axes) {
    if (only && a.role != *only) continue;
    // An axis of 0 steps counts as one, so it never zeroes the product.
    p *= std::max<std::uint64_t>(a.steps, 1);
    if (p > (std::uint64_t{1} << 32)) return std::uint64_t{1} << 32;
  }
  return p;
}

}  // namespace

std::size_t image_line_width(const ImageSettings& s) {
  return s.loop == ImageLoop::Mirror ? s.frame_size / 2 : s.frame_size;
}

std::size_t image_line_count(const ImageSettings& s) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(product(s.axes, ImageRole::Image), kMaxFrameCount));
}

void blend_ends(std::span<float> frame) {
  const std::size_t len = frame.size();
  if (len == 0) return;
  // The ramp is 4 % of the frame, at least 4 samples and at most all of it: 2048 samples give 82.
  const auto n = std::min(len, std::max<std::size_t>(4, static_cast<std::size_t>(round_half_up(
                                                           static_cast<double>(len) * 0.04))));
  const float first = frame[0], last = frame[len - 1];
  const float mid = (first + last) / 2.0f;
  const float nf = static_cast<float>(n);
  for (std::size_t k = 0; k < n; ++k) {
    const float w = 1.0f - static_cast<float>(k) / nf;
    // Full weight at the end sample moves it onto the midpoint of both ends and the squared weight
    // fades the change out, so in frames over twice the ramp both ends meet at one value.
    frame[k] += (mid - first) * w * w;
  }
  for (std::size_t k = 0; k < n; ++k) {
    const float w = 1.0f - static_cast<float>(k) / nf;
    frame[len - 1 - k] += (mid - last) * w * w;
  }
}

Frames image_frames(std::span<const float> luma, const ImageSettings& s) {
  if (s.frame_size == 0) return fail(std::string("frame size must be > 0"));
  const std::size_t n = s.frame_size;
  // A mirrored line of one sample still reads one pixel.
  const std::size_t width = std::max<std::size_t>(1, image_line_width(s));
  const std::uint64_t lines = product(s.axes, ImageRole::Image);
  const std::uint64_t cells = product(s.axes, std::nullopt);
  // Compared in double so lines times width cannot overflow.
  if (static_cast<double>(luma.size()) < static_cast<double>(lines) * static_cast<double>(width)) {
    return fail(std::string("The image is still being read."));
  }
  if (cells > kMaxCells) {
    return fail("That makes " + std::to_string(cells) + " frames; use fewer steps (at most 1024).");
  }
  if (auto checked = check_frame_request(cells, n); !checked) return fail(checked.error());

  std::size_t role_steps[kRoleCount] = {1, 1, 1, 1};
  // Slot 0 of the roles picks the line; slots 1 to 3 sweep contrast, brightness and smoothing.
  for (const auto& a : s.axes) role_steps[static_cast<std::size_t>(a.role)] *= std::max<std::size_t>(a.steps, 1);

  const float half = static_cast<float>(n) * 0.5f;
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(cells) * n);
  std::vector<float> frame(n);
  for (std::size_t cell = 0; cell < cells; ++cell) {
    // Each role's index over its axes, the earliest axis fastest.
    std::size_t index[kRoleCount] = {0, 0, 0, 0}, stride[kRoleCount] = {1, 1, 1, 1};
    std::size_t rest = cell;
    for (const auto& a : s.axes) {
      const std::size_t steps = std::max<std::size_t>(a.steps, 1);
      const auto r = static_cast<std::size_t>(a.role);
      // With an Image axis of 3 then a contrast axis of 2, cell 4 gives line index 1 and contrast
      // index 1.
      index[r] += (rest % steps) * stride[r];
      stride[r] *= steps;
      rest /= steps;
    }
    float sweep[kRoleCount] = {0, 0, 0, 0};
    for (std::size_t r = 0; r < kRoleCount; ++r) {
      if (role_steps[r] >= 2) {
        const float p = static_cast<float>(index[r]) / static_cast<float>(role_steps[r] - 1);
        // Steps spread evenly from -depth to +depth: 3 steps at depth 0.5 give -0.5, 0 and 0.5; a
        // role of one step stays 0.
        sweep[r] = (2.0f * p - 1.0f) * s.sweep_depth;
      }
    }
    const std::size_t line = s.flip ? index[0] : static_cast<std::size_t>(lines) - 1 - index[0];
    const float contrast = s.contrast * exp2_f(2.0f * sweep[1]);
    const float brightness = s.brightness + 0.6f * sweep[2];
    const float smoothing = clamp_nan_low(s.smoothing + 0.5f * sweep[3], 0.0f, 1.0f);
    const auto pixels = luma.subspan(line * width, width);

    for (std::size_t k = 0; k < n; ++k) {
      std::size_t px = k;
      if (s.loop == ImageLoop::Mirror) {
        const float kf = static_cast<float>(k);
        // With width and half both n/2, sample k reads pixel k going out and n - 1 - k coming
        // back: n = 8 reads 0, 1, 2, 3, 3, 2, 1, 0.
        const float pos = kf < half ? kf / half * static_cast<float>(width)
                                    : (static_cast<float>(n - 1) - kf) / half * static_cast<float>(width);
        px = static_cast<std::size_t>(std::clamp(pos, 0.0f, static_cast<float>(width - 1)));
      }
      float v = pixels[std::min(px, width - 1)];
      if (s.invert) v = 1.0f - v;
      v = pow_f(v, s.gamma);
      v = (v - 0.5f) * contrast + 0.5f + brightness;
      v = clamp_nan_low(v, 0.0f, 1.0f);
      frame[k] = 2.0f * v - 1.0f;
    }
    if (s.loop == ImageLoop::Crossfade) blend_ends(frame);
    if (smoothing > 0.0f) {
      // Smoothing 1 gives n / 1024, and n = 2048 at smoothing 0.5 gives 1024 times 2^-4.5, rounded
      // to 45; never below 2.
      const double h = round_half_up(static_cast<double>(n) / 2.0 * std::exp2(-9.0 * smoothing));
      frame = wavetable::bandlimit(frame, std::max<std::size_t>(2, static_cast<std::size_t>(h)));
    }
    if (s.normalize) {
      const float mean = frame_mean(frame);
      for (float& v : frame) v -= mean;
      const float peak = frame_peak(frame);
      // A frame whose peak after removing the mean is 0.001 or less becomes all zeros instead of
      // being blown up.
      for (float& v : frame) v = peak > kNormalizeFloor ? v / peak : 0.0f;
    }
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

}  // namespace quillory::webmodule
