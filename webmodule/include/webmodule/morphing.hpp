#pragma once
// Morphing between keyframes: two frames at a position (a crossfade of the samples, or a spectral
// morph that moves each harmonic's level and phase), weighted blends of several frames, the
// easing curves of a span, and the fills of grids and volumes from their keyframes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "webmodule/frames.hpp"

namespace quillory::webmodule {

// Frame a at t <= 0, b at t >= 1, else between: sample by sample (crossfade, over the shorter
// length) or harmonic by harmonic along the shorter arc of each phase (spectral, which also
// carries the signed constant part across).
std::vector<float> morph(std::span<const float> a, std::span<const float> b, float t,
                         bool spectral);

// `count` frames at positions k / (count + 1), k = 1 ... count, back to back.
Frames interpolate_frames(std::span<const float> a, std::span<const float> b, std::size_t count,
                          bool spectral);

// One frame per position, back to back. Positions that are not numbers are refused.
Frames interpolate_at(std::span<const float> a, std::span<const float> b,
                      std::span<const float> positions, bool spectral);

// One frame of `frame_size` samples from several frames back to back, each with its weight:
// nothing active gives silence, one active frame itself, two the morph between them, more the
// weighted sum of samples (crossfade) or of harmonic vectors (spectral). Weights must be finite
// and not negative: a negative weight could bring the total to 0 and every sample to infinity.
Frames blend_frames(std::span<const float> frames, std::size_t frame_size,
                    std::span<const float> weights, bool spectral);

// A span's timing curves: "linear", "in", "out" or "s", bent by `amount` (0 ... 1).
enum class Curve { Linear, In, Out, S };
Result<Curve, std::string> parse_curve(std::string_view name);
double ease(double u, Curve curve, double amount);

// The shape of a table: frame index = (layer * rows + row) * columns + column.
struct Shape {
  std::size_t columns = 1;
  std::size_t rows = 1;
  std::size_t layers = 1;
};

// Rebuilds a grid or volume from its keyframes (`marks`, one per frame, nonzero for a key): only
// the frames inside the keyframes' box that are not keys, or every frame that is not a key with
// `whole`. Keys that are every combination of some columns, rows and layers are interpolated
// separably (a lattice); otherwise each frame is the inverse-square-distance blend of all keys.
Frames morph_grid(std::span<const float> frames, std::size_t frame_size, Shape shape,
                  std::span<const std::uint8_t> marks, bool spectral, bool whole);

// Frames with their keyframe marks (nonzero for a key), one mark per frame.
struct KeyedFrames {
  std::vector<float> frames;
  std::vector<std::uint8_t> marks;
};

// Spreads a strip's frames over `count` frames: its keyframes when at least two are marked (they
// stay marked), else all its frames (left unmarked), evenly placed and the gaps between them
// filled by interpolate_frames. Frames before the first or after the last source are dropped.
// Fails with "A table needs at least one frame." for a count below 1.
Result<KeyedFrames, std::string> spread(std::span<const float> frames, std::size_t frame_size,
                                        std::span<const std::uint8_t> marks, std::size_t count,
                                        bool spectral);

// Places one layer of `columns` x `rows` frames on a grid of `new_columns` x `new_rows`: the
// marked frames move to their scaled cells (marked there; a later one replaces an earlier one in
// the same cell) and every other cell is rebuilt by morph_grid over the whole grid.
Result<KeyedFrames, std::string> place(std::span<const float> frames, std::size_t frame_size,
                                       std::span<const std::uint8_t> marks, std::size_t columns,
                                       std::size_t rows, std::size_t new_columns,
                                       std::size_t new_rows, bool spectral);

}  // namespace quillory::webmodule
