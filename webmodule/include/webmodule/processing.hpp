#pragma once
// The frame processing commands: Normalize, Remove DC and Align to a zero crossing. Each takes
// frames back to back and their frame size, treats every frame on its own and gives a new buffer
// of the same length.

#include <cstddef>
#include <span>

#include "webmodule/frames.hpp"

namespace quillory::webmodule {

// Scales so that the largest magnitude becomes `target`: over all samples at once, or each frame
// by its own peak when `per_frame`. Samples that are not numbers are left as they are and do not
// count for the peak; a peak of 1e-9 or less leaves the samples alone. A target that is not a
// finite number is refused (it would turn every sample into NaN).
Frames normalize(std::span<const float> samples, std::size_t frame_size, bool per_frame,
                 float target);

// Subtracts each frame's mean. The mean is taken over the frame's finite samples only, so one NaN
// or infinite sample stays where it is instead of spreading through its whole frame.
Frames remove_dc(std::span<const float> samples, std::size_t frame_size);

// Rotates each frame left to the rising zero crossing nearest its start (cyclically; the lower
// index on a tie), or leaves it alone when it has none.
Frames align_zero_crossings(std::span<const float> samples, std::size_t frame_size);

}  // namespace quillory::webmodule
