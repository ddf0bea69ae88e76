#pragma once
// What every tool of the web module checks first: frames back to back of a frame size, and a
// bound on what one call may produce, so that a page asking for too much gets a sentence instead
// of running the module out of memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wavetable/result.hpp"

namespace quillory::webmodule {

using Frames = Result<std::vector<float>, std::string>;
using Checked = Result<void, std::string>;

// The most samples one result may hold (256 MiB of floats), and the most frames one request may
// ask for. A page can pass any number; these turn an impossible request into a sentence instead of
// an allocation failure or a call that runs for hours.
inline constexpr std::size_t kMaxResultSamples = std::size_t{1} << 26;
inline constexpr std::size_t kMaxFrameCount = 65536;

// "frame size must be > 0", or the message for a count the frame size does not divide.
Checked check_frames(std::span<const float> samples, std::size_t frame_size);

// Refuses results of more than kMaxResultSamples samples: count frames of `frame_size` each. The
// numbers may be the page's own, so nothing here can overflow.
Checked check_result_size(std::uint64_t count, std::uint64_t frame_size);

// For tools that make a number of frames the page chose: refuses more than kMaxFrameCount frames,
// then results past check_result_size.
Checked check_frame_request(std::uint64_t frames, std::uint64_t frame_size);

// The single-precision sum of the samples in index order, divided by their count (0 when empty).
float frame_mean(std::span<const float> frame);

// The largest absolute sample value, passing over samples that are not numbers (0 when empty).
float frame_peak(std::span<const float> frame);

}  // namespace quillory::webmodule
