#include "webmodule/frames.hpp"

#include "wavetable/wavetable.hpp"

namespace quillory::webmodule {

Checked check_frames(std::span<const float> samples, std::size_t frame_size) {
  if (auto error = wavetable::check_frames(frame_size, samples.size())) {
    return fail(std::move(error->message));
  }
  return {};
}

Checked check_result_size(std::size_t count, std::size_t frame_size) {
  if (frame_size != 0 && count > kMaxResultSamples / frame_size) {
    return fail("too many samples: a result holds at most " + std::to_string(kMaxResultSamples));
  }
  if (frame_size == 0 && count > kMaxResultSamples) {
    return fail("too many frames: a result holds at most " + std::to_string(kMaxResultSamples));
  }
  return {};
}

float frame_mean(std::span<const float> frame) {
  if (frame.empty()) return 0.0f;
  float sum = 0.0f;
  for (float v : frame) sum += v;
  return sum / static_cast<float>(frame.size());
}

}  // namespace quillory::webmodule
