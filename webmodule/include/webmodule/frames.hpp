#pragma once
// What every tool of the web module checks first: frames back to back of a frame size, and a
// bound on what one call may produce, so that a page asking for too much gets a sentence instead
// of running the module out of memory.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "wavetable/result.hpp"

namespace quillory::webmodule {

using Frames = Result<std::vector<float>, std::string>;
using Checked = Result<void, std::string>;

// The most samples one result may hold (256 MiB of floats).
inline constexpr std::size_t kMaxResultSamples = std::size_t{1} << 26;

// "frame size must be > 0", or the message for a count the frame size does not divide.
Checked check_frames(std::span<const float> samples, std::size_t frame_size);

// Refuses results of more than kMaxResultSamples samples: count frames of `frame_size` each.
Checked check_result_size(std::size_t count, std::size_t frame_size);

// The single-precision sum of the samples in index order, divided by their count (0 when empty).
float frame_mean(std::span<const float> frame);

}  // namespace quillory::webmodule
