/*
 * Checks a request's frame shape and result size, returning a Checked failure with a message, and
 * gives a frame's peak and mean for the harmonic and image tools.
 */
#include "webmodule/frames.hpp"

#include <algorithm>
#include <cmath>

#include "wavetable/wavetable.hpp"

namespace quillory::webmodule {

Checked check_frames(std::span<const float> samples, std::size_t frame_size) {
  if (auto error = wavetable::check_frames(frame_size, samples.size())) {
    return fail(std::move(error->message));
  }
  return {};
}

Checked check_result_size(std::uint64_t count, std::uint64_t frame_size) {
  // Dividing the limit keeps count times frame_size from being formed: with a limit of 10 and
  // frame size 3, counts up to 3 pass and 4 fails.
  if (frame_size != 0 && count > kMaxResultSamples / frame_size) {
    return fail("too many samples: a result holds at most " + std::to_string(kMaxResultSamples));
  }
  if (frame_size == 0 && count > kMaxResultSamples) {
    return fail("too many frames: a result holds at most " + std::to_string(kMaxResultSamples));
  }
  return {};
}

Checked check_frame_request(std::uint64_t frames, std::uint64_t frame_size) {
  if (frames > kMaxFrameCount) {
    return fail("frame count " + std::to_string(frames) + " is more than the " +
                std::to_string(kMaxFrameCount) + " one request can make");
  }
  return check_result_size(frames, frame_size);
}

float frame_peak(std::span<const float> frame) {
  float peak = 0.0f;
  // std::max returns its first argument when comparing with NaN fails, so NaN samples never become
  // the peak.
  for (float v : frame) peak = std::max(peak, std::fabs(v));
  return peak;
}

float frame_mean(std::span<const float> frame) {
  if (frame.empty()) return 0.0f;
  float sum = 0.0f;
  for (float v : frame) sum += v;
  return sum / static_cast<float>(frame.size());
}

}  // namespace quillory::webmodule
