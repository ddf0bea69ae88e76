/*
 * Analyzes a frame into harmonic levels and phases with wavetable::fft and builds frames from
 * levels and phases with wavetable::ifft_real, and on that pair makes the basic shapes and the
 * phase tools. Each phase tool keeps a frame's levels and swaps its phases through rebuild, which
 * also restores the signed constant part that level 0 alone loses. minimize_peak alternates
 * clipping and rebuilding from two starting frames, then scales the lowest-peaked result back up
 * to the original peak.
 */
#include "webmodule/harmonics.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "float_math.hpp"
#include "wavetable/dsp.hpp"

namespace quillory::webmodule {
namespace {

constexpr float kSinePhase = -kPi / 2;
constexpr double kSilentPeak = 1e-9;

// Phase search: rounds from each starting frame, and where each round clips the current frame.
constexpr int kSearchRounds = 40;
constexpr float kClipRatio = 0.85f;
// Results within 0.1 % of the original peak count as no improvement.
constexpr double kLoweringNeeded = 0.999;

// frame_from_spectrum without the size check, for lengths the caller already holds.
std::vector<float> build_frame(std::span<const float> magnitudes, std::span<const float> phases,
                               std::size_t n) {
  if (n == 0) return {};
  std::vector<wavetable::Complex> y(n);
  if (!magnitudes.empty()) y[0] = {magnitudes[0] * static_cast<float>(n), 0.0f};
  // n - n/2 rounds half the length up, so for even n the middle bin stays 0 and bin k and its
  // mirror n - k never coincide.
  const std::size_t end = std::min(magnitudes.size(), n - n / 2);
  for (std::size_t k = 1; k < end; ++k) {
    const float phase = k < phases.size() ? phases[k] : kSinePhase;
    const float a = magnitudes[k] * static_cast<float>(n) * 0.5f;
    const float re = a * cos_f(phase), im = a * sin_f(phase);
    y[k] = {re, im};
    y[n - k] = {re, -im};
  }
  return wavetable::ifft_real(std::move(y), n);
}

std::vector<float> rebuild(std::span<const float> frame, const Spectrum& spectrum,
                           std::span<const float> phases) {
  std::vector<float> r = build_frame(spectrum.magnitudes, phases, frame.size());
  // A frame of one sample has no bins at all: it is its constant part, restored whole here.
  const float m0 = spectrum.magnitudes.empty() ? 0.0f : spectrum.magnitudes[0];
  // Level 0 is the size of the mean, so d is 0 for a mean of zero or more and twice the mean for a
  // negative one, which turns the rebuilt constant part into the frame's own mean.
  const float d = frame_mean(frame) - m0;
  if (d != 0.0f) {
    for (float& v : r) v += d;
  }
  return r;
}

// Bins 0 .. n/2 - 1 of a forward transform of n samples as harmonic amplitudes: the constant part
// as it is, each harmonic at twice its share.
std::vector<float> magnitudes_of(const std::vector<wavetable::Complex>& bins) {
  const std::size_t n = bins.size();
  std::vector<float> m(n / 2);
  if (m.empty()) return m;
  const float nf = static_cast<float>(n);
  m[0] = hypot_f(bins[0].real(), bins[0].imag()) / nf;
  for (std::size_t k = 1; k < m.size(); ++k) m[k] = 2.0f * hypot_f(bins[k].real(), bins[k].imag()) / nf;
  return m;
}

// Their phases in radians; the constant part has phase 0.
std::vector<float> phases_of(const std::vector<wavetable::Complex>& bins) {
  std::vector<float> p(bins.size() / 2, 0.0f);
  for (std::size_t k = 1; k < p.size(); ++k) p[k] = atan2_f(bins[k].imag(), bins[k].real());
  return p;
}

// Phases that spread the harmonics' energy over the cycle (a chirp by cumulative power).
std::vector<float> spread_phases(std::span<const float> magnitudes) {
  const std::size_t h = magnitudes.size();
  std::vector<float> phases(h, 0.0f);
  float total = 0.0f;
  // Only harmonics 1 and up are weighted; an all-zero spectrum gets total 1, which leaves every
  // phase at 0.
  for (std::size_t k = 1; k < h; ++k) total += magnitudes[k] * magnitudes[k];
  if (total == 0.0f) total = 1.0f;
  float s1 = 0.0f, s2 = 0.0f;
  for (std::size_t k = 1; k < h; ++k) {
    const float kf = static_cast<float>(k);
    // Each step in k lowers the phase by 2 pi times the power share of the harmonics below k,
    // which moves harmonic k roughly to that fraction of the cycle: harmonic 1 gets phase 0 and
    // harmonic 2 gets -2 pi w1.
    phases[k] = -2.0f * kPi * (kf * s1 - s2);
    const float w = magnitudes[k] * magnitudes[k] / total;
    s1 += w;
    s2 += kf * w;
  }
  return phases;
}

}  // namespace

Spectrum frame_spectrum(std::span<const float> frame) {
  const auto bins = wavetable::fft(frame);
  return {magnitudes_of(bins), phases_of(bins)};
}

std::vector<float> frame_magnitudes(std::span<const float> frame) {
  return magnitudes_of(wavetable::fft(frame));
}

std::vector<float> frame_phases(std::span<const float> frame) {
  return phases_of(wavetable::fft(frame));
}

Frames frame_from_spectrum(std::span<const float> magnitudes, std::span<const float> phases,
                           std::size_t n) {
  if (auto checked = check_result_size(1, n); !checked) return fail(checked.error());
  return build_frame(magnitudes, phases, n);
}

std::vector<float> with_phases(std::span<const float> frame, std::span<const float> phases) {
  return rebuild(frame, frame_spectrum(frame), phases);
}

Frames basic_shape(std::string_view name, std::size_t n) {
  enum class Shape { Sine, Triangle, Saw, Square, Pulse };
  Shape shape;
  if (name == "Sine")
    shape = Shape::Sine;
  else if (name == "Triangle")
    shape = Shape::Triangle;
  else if (name == "Saw")
    shape = Shape::Saw;
  else if (name == "Square")
    shape = Shape::Square;
  else if (name == "Pulse")
    shape = Shape::Pulse;
  else
    return fail("unknown shape: " + std::string(name));
  if (auto checked = check_result_size(1, n); !checked) return fail(checked.error());

  const std::size_t h = n / 2;
  // Level 0 stays 0, so no shape has a constant part, and frames under 4 samples have no harmonic
  // and come out silent.
  std::vector<float> m(h, 0.0f), p(h, kSinePhase);
  for (std::size_t k = 1; k < h; ++k) {
    const float kf = static_cast<float>(k);
    const bool odd = k % 2 == 1;
    switch (shape) {
      case Shape::Sine:
        m[k] = k == 1 ? 1.0f : 0.0f;
        break;
      case Shape::Saw:
        m[k] = 1.0f / kf;
        // In cosine phase -pi/2 gives sin and +pi/2 gives -sin, so even harmonics change sign as
        // the sawtooth series needs; the triangle flips every other odd harmonic the same way.
        p[k] = odd ? kSinePhase : -kSinePhase;
        break;
      case Shape::Square:
        m[k] = odd ? 1.0f / kf : 0.0f;
        break;
      case Shape::Triangle:
        m[k] = odd ? 1.0f / (kf * kf) : 0.0f;
        p[k] = (k - 1) % 4 == 0 ? kSinePhase : -kSinePhase;
        break;
      case Shape::Pulse: {
        // sin(pi k / 4) / k are the cosine levels of a pulse a quarter of the cycle wide centred
        // on sample 0; a negative one is stored as its size with phase pi.
        const float v = sin_f(kPi * kf * 0.25f) / kf;
        m[k] = std::fabs(v);
        p[k] = v >= 0.0f ? 0.0f : kPi;
        break;
      }
    }
  }
  std::vector<float> frame = build_frame(m, p, n);
  // Dividing (not multiplying by 1 / peak) puts the peak sample at exactly 1.
  const float peak = frame_peak(frame);
  if (static_cast<double>(peak) > kSilentPeak) {
    for (float& v : frame) v /= peak;
  }
  return frame;
}

std::vector<float> align_phases(std::span<const float> frame) {
  return with_phases(frame, std::vector<float>(frame.size() / 2, 0.0f));
}

std::vector<float> random_phases(std::size_t count, std::uint32_t seed) {
  std::uint32_t x = seed * 2654435761u;
  // A xorshift state of 0 would stay 0, so a seed of 0 starts from 1.
  if (x == 0) x = 1;
  std::vector<float> phases(count);
  for (float& phase : phases) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // A draw in [0, 1) puts each phase in [-pi, pi); one seed always gives the same phases.
    const double draw = static_cast<double>(x) / 4294967296.0;
    phase = static_cast<float>((draw * 2.0 - 1.0) * std::numbers::pi);
  }
  return phases;
}

std::vector<float> randomize_phases(std::span<const float> frame, std::uint32_t seed) {
  return with_phases(frame, random_phases(frame.size() / 2, seed));
}

std::vector<float> match_phases(std::span<const float> frame, std::span<const float> reference) {
  // The reference's length sets the phase count: harmonics of frame past it get sine phase, extra
  // phases are ignored.
  return with_phases(frame, frame_phases(reference));
}

LoweredPeak minimize_peak(std::span<const float> frame) {
  const std::vector<float> original(frame.begin(), frame.end());
  const float peak = frame_peak(frame);
  // A frame with samples that are not finite numbers has no spectrum to search; it stays.
  const bool finite =
      std::all_of(frame.begin(), frame.end(), [](float v) { return std::isfinite(v); });
  // A peak of zero or NaN fails this test too, so silent frames return unchanged with 0 dB.
  if (!(peak > 0.0f) || !finite) return {original, 0.0};

  const Spectrum spectrum = frame_spectrum(frame);
  std::vector<float> best = original;
  float best_peak = peak;
  const std::vector<float> starts[] = {
      original, rebuild(frame, spectrum, spread_phases(spectrum.magnitudes))};
  for (const auto& start : starts) {
    std::vector<float> current = start;
    for (int round = 0; round < kSearchRounds; ++round) {
      const float p = frame_peak(current);
      if (p < best_peak) {
        best = current;
        best_peak = p;
      }
      const float limit = kClipRatio * p;
      for (float& v : current) v = std::clamp(v, -limit, limit);
      // The rebuild restores the original levels with the clipped frame's phases, so only the
      // phases change from round to round.
      current = rebuild(frame, spectrum, frame_phases(current));
    }
  }
  if (static_cast<double>(best_peak) >= kLoweringNeeded * static_cast<double>(peak)) {
    return {original, 0.0};
  }
  // The result is scaled to the original peak, raising its harmonics by the same gain: peak 1.0
  // and best 0.8 give gain 1.25, about 1.94 dB.
  const float gain = peak / best_peak;
  for (float& v : best) v *= gain;
  return {std::move(best), 20.0 * std::log10(static_cast<double>(peak) / best_peak)};
}

}  // namespace quillory::webmodule
