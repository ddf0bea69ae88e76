#pragma once
// A frame through its harmonics: levels and phases from one transform, a frame built from them,
// the basic shapes, and the phase tools of the harmonics editor (Align, Randomize, Minimize peak,
// Match phases), which change phases and keep levels.
//
// A frame of N samples has H = N / 2 (rounded down) bins: bin 0 is the constant part, bin k the
// harmonic of k cycles per frame; the Nyquist bin of an even N is left out. Magnitudes are
// amplitudes; phases are radians in [-pi, pi], -pi/2 being sine phase.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "webmodule/frames.hpp"

namespace quillory::webmodule {

struct Spectrum {
  std::vector<float> magnitudes;
  std::vector<float> phases;
};

// Both halves from one forward transform, in single precision.
Spectrum frame_spectrum(std::span<const float> frame);
std::vector<float> frame_magnitudes(std::span<const float> frame);
std::vector<float> frame_phases(std::span<const float> frame);

// A frame of n samples: magnitude 0 plus the sum of magnitude k * cos(2 pi k t / n + phase k).
// A harmonic without a phase gets sine phase; magnitudes past n's highest harmonic are dropped.
// Magnitude 0 sets the constant part's size only, never its sign.
Frames frame_from_spectrum(std::span<const float> magnitudes, std::span<const float> phases,
                           std::size_t n);

// The frame with its levels kept and new phases; the constant part keeps its sign.
std::vector<float> with_phases(std::span<const float> frame, std::span<const float> phases);

// One of the five shapes by its menu name ("Sine", "Triangle", "Saw", "Square", "Pulse"),
// scaled to a largest magnitude of exactly 1.
Frames basic_shape(std::string_view name, std::size_t n);

// Every harmonic in cosine phase: the sharpest peaks.
std::vector<float> align_phases(std::span<const float> frame);

// `count` phases from the 32-bit xorshift generator seeded with seed * 2654435761 (mod 2^32; 1
// when that is 0), each (draw * 2 - 1) * pi with draw = state / 2^32.
std::vector<float> random_phases(std::size_t count, std::uint32_t seed);
std::vector<float> randomize_phases(std::span<const float> frame, std::uint32_t seed);

// The frame with the phases of `reference` (a frame of any length).
std::vector<float> match_phases(std::span<const float> frame, std::span<const float> reference);

// The phase search that lowers a frame's peak at the same levels, scaled back to the frame's own
// peak; `gain_db` is how much louder it may then be played at the same headroom (0 when the
// frame is left as it was).
struct LoweredPeak {
  std::vector<float> frame;
  double gain_db = 0.0;
};
LoweredPeak minimize_peak(std::span<const float> frame);

}  // namespace quillory::webmodule
