#pragma once
// What the sample, image, file and attribute tools give back: frames back to back, or the
// sentence the page shows.

#include <string>
#include <vector>

#include "wavetable/result.hpp"

namespace quillory::webmodule {

using Frames = std::vector<float>;
using FramesResult = Result<Frames, std::string>;

// Largest number of samples one tool call may produce (256 MiB of floats), and the largest frame
// count it may be asked for. A page can pass any number; these turn an impossible request into a
// message instead of an allocation failure or a call that runs for hours.
inline constexpr std::size_t kMaxResultSamples = std::size_t{1} << 26;
inline constexpr std::size_t kMaxFrameCount = 65536;

}  // namespace quillory::webmodule
