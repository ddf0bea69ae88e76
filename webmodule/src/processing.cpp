/*
 * Cleans up wavetable sample buffers frame by frame or across the whole table: peak normalisation,
 * mean removal, and rotation to an upward zero crossing. Each public call checks the buffer with
 * check_frames, copies it and runs an in-place frame operation through each_frame. Only
 * whole-table normalisation scales the full copy at once.
 */
#include "webmodule/processing.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillory::webmodule {
namespace {

// Peaks at or below this are silence and are not scaled up.
constexpr double kSilentPeak = 1e-9;

// The largest magnitude, ignoring values that are not numbers (their comparisons are false).
float peak_of(std::span<const float> samples) {
  float peak = 0.0f;
  for (float v : samples) {
    const float a = std::fabs(v);
    if (a > peak) peak = a;
  }
  return peak;
}

// A peak of 0.5 with target 1 gives a gain of 2; a negative target also inverts the signal. Silent
// frames are left as they are.
void scale_to(std::span<float> samples, float target) {
  const float peak = peak_of(samples);
  if (!(static_cast<double>(peak) > kSilentPeak)) return;
  const float gain = target / peak;
  for (float& v : samples) v *= gain;
}

void remove_frame_dc(std::span<float> frame) {
  // The common case first: a finite sum means every sample was finite.
  float sum = -0.0f;
  for (float v : frame) sum += v;
  if (std::isfinite(sum)) {
    const float mean = sum / static_cast<float>(frame.size());
    for (float& v : frame) v -= mean;
    return;
  }
  // Fallback: the mean of the finite samples only, subtracted from those samples. Non-finite
  // samples stay as they are, and a frame with no finite sample is untouched.
  sum = -0.0f;
  std::size_t counted = 0;
  for (float v : frame) {
    if (!std::isfinite(v)) continue;
    sum += v;
    ++counted;
  }
  if (counted == 0) return;
  const float mean = sum / static_cast<float>(counted);
  for (float& v : frame) {
    if (std::isfinite(v)) v -= mean;
  }
}

// Rotates the frame to start at the upward crossing nearest the start, counted circularly; the
// crossing from the last sample to the first also counts. With n = 8 and a crossing at 6, the
// distance is 2 and sample 6 becomes the first.
void align_frame(std::span<float> frame) {
  const std::size_t n = frame.size();
  std::size_t best = n;  // none yet
  std::size_t best_distance = n;
  for (std::size_t i = 0; i < n; ++i) {
    const float before = frame[i == 0 ? n - 1 : i - 1];
    if (!(before < 0.0f && frame[i] >= 0.0f)) continue;
    const std::size_t distance = std::min(i, n - i);
    if (distance < best_distance) {  // ascending i: the lower index keeps a tie
      best = i;
      best_distance = distance;
    }
  }
  // No crossing, or a crossing already at index 0, leaves the frame as it is.
  if (best == n || best == 0) return;
  std::rotate(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(best), frame.end());
}

template <class PerFrame>
Frames each_frame(std::span<const float> samples, std::size_t frame_size, PerFrame per_frame) {
  if (auto checked = check_frames(samples, frame_size); !checked) return fail(checked.error());
  std::vector<float> out(samples.begin(), samples.end());
  for (std::size_t start = 0; start < out.size(); start += frame_size) {
    per_frame(std::span<float>(out).subspan(start, frame_size));
  }
  return out;
}

}  // namespace

Frames normalize(std::span<const float> samples, std::size_t frame_size, bool per_frame,
                 float target) {
  // The target is checked first, so a bad target is reported before any frame problem.
  if (!std::isfinite(target)) return fail(std::string("target level must be a finite number"));
  if (per_frame) {
    return each_frame(samples, frame_size, [target](std::span<float> f) { scale_to(f, target); });
  }
  if (auto checked = check_frames(samples, frame_size); !checked) return fail(checked.error());
  std::vector<float> out(samples.begin(), samples.end());
  scale_to(out, target);
  return out;
}

Frames remove_dc(std::span<const float> samples, std::size_t frame_size) {
  return each_frame(samples, frame_size, remove_frame_dc);
}

Frames align_zero_crossings(std::span<const float> samples, std::size_t frame_size) {
  return each_frame(samples, frame_size, align_frame);
}

}  // namespace quillory::webmodule
