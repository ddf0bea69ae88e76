#pragma once
// Shaping attributes: sixteen ways to bend one frame under a bipolar amount (-1 .. 1), spectrally
// (harmonic levels or phases) or in time (reading the cycle at bent positions, shaping sample
// values), and `propagate`, which sweeps a seed frame through up to three of them to build a row,
// a grid or a volume of frames.

#include <cstddef>
#include <cstdint>
#include <span>

#include "webmodule/frames.hpp"

namespace quillory::webmodule {

enum class Attribute : int {
  Brightness = 0,
  FilterLpHp = 1,
  OddEven = 2,
  Skew = 3,
  Fold = 4,
  Drive = 5,
  Sync = 6,
  Formant = 7,
  Crush = 8,
  Noise = 9,
  LowPass = 10,
  HighPass = 11,
  BandPass = 12,
  Dispersion = 13,
  AllPass = 14,
  Comb = 15,
};
inline constexpr std::int64_t kAttributeCount = 16;

// The frame shaped by attribute `index` at `amount` (clamped to -1 .. 1; 0, or not a number,
// gives an exact copy). `noise_seed` picks the Noise attribute's noise. "unknown attribute" for an
// index outside 0 .. 15.
Frames apply_attr(std::span<const float> frame, std::int64_t index, float amount,
                        std::uint32_t noise_seed = 0);

// n noise values in -1 .. 1 from a 32-bit xorshift generator; the same seed gives the same values.
std::vector<float> attribute_noise(std::uint32_t seed, std::size_t n);

// One axis of a build: an attribute index (anything outside 0 .. 15 means none) and its range.
struct Sweep {
  std::int64_t attribute = -1;
  float range = 0.0f;
};

// columns x rows x layers frames (layer, then row, then column), each the seed through the Z,
// then the Y, then the X attribute at amounts swept along each axis (centred: -range .. range,
// else 0 .. range), optionally normalised.
Frames propagate(std::span<const float> seed, std::size_t columns, std::size_t rows, std::size_t layers,
                       Sweep x, Sweep y, Sweep z, bool centred, bool normalize, std::uint32_t noise_seed);

}  // namespace quillory::webmodule
