/*
 * Turns frames into harmonic levels and phases through wavetable::fft, and back through
 * wavetable::ifft_real, and builds on that pair the crossfade or spectral morph of two frames and
 * a run of in-between frames. spectrum_of keeps only the size of level 0, so morph puts the signed
 * constant part back from the frames' means after rebuilding. The size checks and finite_copy
 * stand apart, returning a message or a cleaned copy.
 */
#include "frame_kernels.hpp"

#include <algorithm>

#include "wavetable/dsp.hpp"
#include "webmodule/tool_result.hpp"

namespace quillory::webmodule::kernels {

Spectrum spectrum_of(std::span<const float> frame) {
  const std::size_t n = frame.size();
  const std::size_t h = n / 2;
  Spectrum s{std::vector<float>(h, 0.0f), std::vector<float>(h, 0.0f)};
  if (h == 0) return s;
  const auto x = wavetable::fft(frame);
  const float nf = static_cast<float>(n);
  // Bin 0 is the sum of the samples, so dividing by n gives the size of the mean; each harmonic is
  // split between bins k and n - k, hence the factor 2.
  s.magnitudes[0] = hypot_f(x[0].real(), x[0].imag()) / nf;
  for (std::size_t k = 1; k < h; ++k) {
    s.magnitudes[k] = 2.0f * hypot_f(x[k].real(), x[k].imag()) / nf;
    s.phases[k] = atan2_f(x[k].imag(), x[k].real());
  }
  return s;
}

std::vector<float> frame_from_spectrum(std::span<const float> magnitudes, std::span<const float> phases,
                                       std::size_t n) {
  std::vector<wavetable::Complex> y(n);
  if (n == 0) return {};
  const float nf = static_cast<float>(n);
  if (!magnitudes.empty()) y[0] = {magnitudes[0] * nf, 0.0f};
  // n - n/2 rounds half the length up, so bin k and its mirror n - k never meet: n = 8 fills bins
  // 1..3 and 5..7 and leaves bin 4 at 0, and n = 7 fills 1..3 and 4..6.
  const std::size_t last = std::min(magnitudes.size(), n - n / 2);
  for (std::size_t k = 1; k < last; ++k) {
    const float phi = k < phases.size() ? phases[k] : -kPi / 2.0f;
    const float a = magnitudes[k] * nf * 0.5f;
    y[k] = {a * cos_f(phi), a * sin_f(phi)};
    y[n - k] = {a * cos_f(phi), -a * sin_f(phi)};
  }
  return wavetable::ifft_real(std::move(y), n);
}

float mean_of(std::span<const float> frame) {
  if (frame.empty()) return 0.0f;
  float sum = -0.0f;
  for (float v : frame) sum += v;
  return sum / static_cast<float>(frame.size());
}

float peak_of(std::span<const float> frame) {
  float peak = 0.0f;
  for (float v : frame) peak = std::abs(v) > peak ? std::abs(v) : peak;
  return peak;
}

std::vector<float> morph(std::span<const float> a, std::span<const float> b, float t, bool spectral) {
  // At or past the ends a whole copy of that frame comes back, not one cut to the shorter length.
  if (t <= 0.0f) return {a.begin(), a.end()};
  if (t >= 1.0f) return {b.begin(), b.end()};
  const std::size_t n = std::min(a.size(), b.size());
  if (!spectral) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = a[i] + t * (b[i] - a[i]);
    return out;
  }
  const auto sa = spectrum_of(a.first(n));
  const auto sb = spectrum_of(b.first(n));
  const std::size_t h = sa.magnitudes.size();
  std::vector<float> mags(h), phases(h);
  for (std::size_t k = 0; k < h; ++k) {
    mags[k] = sa.magnitudes[k] + t * (sb.magnitudes[k] - sa.magnitudes[k]);
    // Maps the phase step into [-pi, pi) so each phase goes the shorter way round: from 3.0 to
    // -3.0 the step is about 0.283, not -6.0.
    float d = std::fmod(sb.phases[k] - sa.phases[k] + kPi, 2.0f * kPi);
    if (d < 0.0f) d += 2.0f * kPi;
    d -= kPi;
    phases[k] = sa.phases[k] + t * d;
  }
  auto out = frame_from_spectrum(mags, phases, n);
  const float ma = mean_of(a.first(n));
  const float mb = mean_of(b.first(n));
  const float mean = ma + t * (mb - ma);
  // The rebuilt frame's constant part is mags[0], never negative; this shift swaps it for the
  // interpolated signed mean, e.g. means -0.2 and 0.4 at t = 0.5 give mags[0] 0.3, a shift of -0.2
  // and a mean of 0.1.
  const float shift = mean - (h > 0 ? mags[0] : 0.0f);
  for (float& v : out) v += shift;
  return out;
}

std::vector<float> interpolate_frames(std::span<const float> a, std::span<const float> b, std::size_t count,
                                      bool spectral) {
  std::vector<float> out;
  out.reserve(count * std::min(a.size(), b.size()));
  for (std::size_t k = 1; k <= count; ++k) {
    // The two ends are left out: count 3 gives t = 0.25, 0.5 and 0.75, and count 0 gives an empty
    // result.
    const float t = static_cast<float>(static_cast<double>(k) / static_cast<double>(count + 1));
    const auto frame = morph(a, b, t, spectral);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

std::optional<std::string> frame_shape_error(std::size_t count, std::size_t frame_size) {
  if (frame_size == 0) return "frame size must be > 0";
  if (count % frame_size != 0) {
    return std::to_string(count) + " samples is not a whole number of " + std::to_string(frame_size) +
           "-sample frames";
  }
  return std::nullopt;
}

std::optional<std::string> size_error(std::uint64_t frames, std::uint64_t frame_size) {
  if (frames > kMaxFrameCount) {
    return "frame count " + std::to_string(frames) + " is more than the " + std::to_string(kMaxFrameCount) +
           " one request can make";
  }
  // The short-circuit forms the product only after frames is within kMaxFrameCount and frame_size
  // within kMaxResultSamples.
  if (frame_size > kMaxResultSamples || frames * frame_size > kMaxResultSamples) {
    return "the result would hold more than " + std::to_string(kMaxResultSamples) + " samples";
  }
  return std::nullopt;
}

std::vector<float> finite_copy(std::span<const float> samples) {
  std::vector<float> out(samples.begin(), samples.end());
  for (float& v : out) {
    if (!std::isfinite(v)) v = 0.0f;
  }
  return out;
}

}  // namespace quillory::webmodule::kernels
