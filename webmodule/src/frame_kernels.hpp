#pragma once
// Spectrum and morph kernels shared by the sample, file and attribute tools: a frame's harmonic
// levels and phases, a frame rebuilt from them, the two-frame morph, reading a cycle between its
// samples, and the size checks every tool applies to what the page asks for.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillory::webmodule::kernels {

inline constexpr float kPi = 3.14159265358979323846f;

// Harmonic levels (amplitudes) and phases k = 0 .. floor(N/2) - 1 of an N-sample frame; level 0
// is the size of the constant part, phase 0 is 0.
struct Spectrum {
  std::vector<float> magnitudes;
  std::vector<float> phases;
};
Spectrum spectrum_of(std::span<const float> frame);

// Level 0 plus the sum of level k times cos(2 pi k t / n + phase k); a missing phase is sine phase.
std::vector<float> frame_from_spectrum(std::span<const float> magnitudes, std::span<const float> phases,
                                       std::size_t n);

// Sum in index order (single precision, from -0) divided by the length; 0 for an empty frame.
float mean_of(std::span<const float> frame);

// Largest absolute value, ignoring samples that are not numbers.
float peak_of(std::span<const float> frame);

// Single-precision elementary functions that give the same bits natively and in WebAssembly: the
// C libraries' float versions differ in their last bit between platforms, so each is computed in
// double precision and rounded once to float (a double-rounding tie that could still differ is
// rare beyond notice). hypot uses only IEEE operations, which every platform rounds alike.
inline float hypot_f(float x, float y) {
  const double dx = x, dy = y;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
inline float sin_f(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
inline float cos_f(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
inline float atan_f(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
inline float atan2_f(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline float pow_f(float x, float e) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(e)));
}
inline float exp_f(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
inline float exp2_f(float x) { return static_cast<float>(std::exp2(static_cast<double>(x))); }
inline float log_f(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }
inline float tanh_f(float x) { return static_cast<float>(std::tanh(static_cast<double>(x))); }

// Nearest whole number, halves up.
inline double round_half_up(double x) { return std::floor(x + 0.5); }

// Frame a moved toward frame b by t: a crossfade of the samples, or a spectral morph of every
// harmonic's level and phase (along the shorter arc) that carries the signed constant part.
std::vector<float> morph(std::span<const float> a, std::span<const float> b, float t, bool spectral);

// `count` frames between a and b at positions k / (count + 1), back to back.
std::vector<float> interpolate_frames(std::span<const float> a, std::span<const float> b, std::size_t count,
                                      bool spectral);

// Four-point Catmull-Rom between y0 and y1 at fraction f.
inline float catmull_rom(float ym1, float y0, float y1, float y2, float f) {
  return y0 + 0.5f * f * ((y1 - ym1) + f * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) +
                                             f * (3.0f * (y0 - y1) + y2 - ym1)));
}

// The message for frames of frame_size that do not divide `count` samples, or for a frame size
// of 0, as the wavetable codec words them; nothing when they fit.
std::optional<std::string> frame_shape_error(std::size_t count, std::size_t frame_size);

// The message for a result of frames x frame_size samples past the limits; nothing when it fits.
// frames and frame_size are the page's numbers, so the product is checked for overflow.
std::optional<std::string> size_error(std::uint64_t frames, std::uint64_t frame_size);

// A copy of the samples with every infinite or not-a-number sample replaced by 0.
std::vector<float> finite_copy(std::span<const float> samples);

}  // namespace quillory::webmodule::kernels
