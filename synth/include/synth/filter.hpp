#pragma once
// The per-voice state-variable filter in trapezoidal (topology-preserving) form: two integrators,
// 12 dB/octave low- and high-pass, 6 dB/octave band-pass with peak gain 1 at the cutoff.

#include <array>
#include <cmath>

#include "synth/settings.hpp"

namespace quillory::synth {

inline constexpr float kMinCutoffHz = 20.0f;
inline constexpr float kMaxCutoffPerRate = 0.45f;  // highest cutoff as a fraction of the rate
inline constexpr float kTinyState = 1e-20f;        // smaller magnitudes are flushed to 0

struct FilterCoefficients {
  float k = 2.0f;  // damping: 2 at resonance 0 down to 0.04 at resonance 1
  float a1 = 0.0f;
  float a2 = 0.0f;
  float a3 = 0.0f;
};

// Coefficients for a cutoff (Hz, after modulation) and resonance, both clamped to their ranges.
// Below a rate of about 44.5 Hz the cutoff range is empty; the upper limit then wins.
FilterCoefficients filter_coefficients(float cutoff, float resonance, float sample_rate);

// The filter written once for any lane type V: float for one voice, or a compiler vector of
// floats for several voices side by side, each lane with its own coefficients and state. Every
// lane type runs the same single-precision operations in the same order, so a voice sounds the
// same bit for bit whichever width renders it.
template <class V>
struct FilterLanes {
  V k, a1, a2, a3;  // coefficients
  V ic1, ic2;       // integrator states
};

// One sample through the filter: x holds the input and receives the output.
template <FilterType type, class V>
[[gnu::always_inline]] inline void filter_step(FilterLanes<V>& f, V& x) {
  const V u = x - f.ic2;
  const V band = f.a1 * f.ic1 + f.a2 * u;
  const V low = f.ic2 + f.a2 * f.ic1 + f.a3 * u;
  f.ic1 = 2.0f * band - f.ic1;
  f.ic2 = 2.0f * low - f.ic2;
  if constexpr (type == FilterType::LowPass) x = low;
  if constexpr (type == FilterType::HighPass) x = x - f.k * band - low;
  if constexpr (type == FilterType::BandPass) x = f.k * band;
}

// One sample of one voice through the filter; state holds the integrators ic1, ic2.
template <FilterType type>
inline float filter_sample(const FilterCoefficients& c, std::array<float, 2>& state, float x) {
  FilterLanes<float> f{c.k, c.a1, c.a2, c.a3, state[0], state[1]};
  filter_step<type>(f, x);
  state = {f.ic1, f.ic2};
  return x;
}

// Zero for values that are not finite or too small to matter (keeps denormals out).
inline float flush_tiny(float v) {
  return std::isfinite(v) && std::fabs(v) >= kTinyState ? v : 0.0f;
}

}  // namespace quillory::synth
