#include "synth/filter.hpp"

#include <algorithm>
#include <numbers>

#include "wavetable/numeric.hpp"

namespace quillory::synth {

FilterCoefficients filter_coefficients(float cutoff, float resonance, float sample_rate) {
  const float fmax = kMaxCutoffPerRate * sample_rate;
  // Below a rate of about 44.5 Hz fmax lies under the lowest cutoff and the range is empty: the
  // lower bound then drops to fmax, so the upper limit wins. A NaN sum goes to the lower bound.
  const float fc = clamp_nan_low(cutoff, std::min(kMinCutoffHz, fmax), fmax);
  const float q = clamp_nan_low(resonance, 0.0f, 1.0f);
  FilterCoefficients c;
  c.k = 2.0f - 1.96f * q;
  const float g = std::tan(std::numbers::pi_v<float> * fc / sample_rate);
  c.a1 = 1.0f / (1.0f + g * (g + c.k));
  c.a2 = g * c.a1;
  c.a3 = g * c.a2;
  return c;
}

}  // namespace quillory::synth
