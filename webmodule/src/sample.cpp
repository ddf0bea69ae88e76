/*
 * Turns recorded audio into wavetable frames. It estimates the period with a normalised-difference
 * search, cuts cycles at even or zero-crossing-aligned positions, read back with cubic
 * interpolation, and builds harmonic frames from windowed FFT snapshots. It can also slice,
 * resample or band-limit existing tables. Non-finite samples are zeroed through finite_copy before
 * any analysis. detect_period returns a period in samples, the unit extract_cycles takes.
 */
#include "webmodule/sample.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "float_math.hpp"
#include "webmodule/harmonics.hpp"
#include "wavetable/dsp.hpp"

namespace quillory::webmodule {
namespace {

// Normalised-difference thresholds: the first lag under kClearDip wins; otherwise the deepest
// lag, if it is under kWeakDip.
constexpr float kClearDip = 0.15f;
constexpr float kWeakDip = 0.4f;
constexpr std::size_t kMinAnalysis = 2048;  // samples compared at each lag, at least

// Snapshot transforms in all (snapshots x transform length) one call may run: 64 Ki snapshots of
// 4096, a few seconds of work at most.
constexpr std::uint64_t kMaxSnapshotWork = std::uint64_t{1} << 28;

// d[tau] = sum over j < w of (x[s + j] - x[s + j + tau])^2 for tau = 0 .. lags, each sum in order
// in single precision. Four lags run side by side, each keeping its own sequential sum.
std::vector<float> difference(const float* x, std::size_t w, std::size_t lags) {
  std::vector<float> d(lags + 1, 0.0f);
  std::size_t tau = 0;
  // Blocks of four run while the whole block fits in 0..lags, and the tail loop finishes the rest.
  // The reads reach index w - 1 + lags, so the caller must supply w + lags samples from x.
  for (; tau + 4 <= lags + 1; tau += 4) {
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    for (std::size_t j = 0; j < w; ++j) {
      const float a = x[j];
      const float e0 = a - x[j + tau], e1 = a - x[j + tau + 1], e2 = a - x[j + tau + 2], e3 = a - x[j + tau + 3];
      s0 += e0 * e0;
      s1 += e1 * e1;
      s2 += e2 * e2;
      s3 += e3 * e3;
    }
    d[tau] = s0, d[tau + 1] = s1, d[tau + 2] = s2, d[tau + 3] = s3;
  }
  for (; tau <= lags; ++tau) {
    float s = 0.0f;
    for (std::size_t j = 0; j < w; ++j) {
      const float e = x[j] - x[j + tau];
      s += e * e;
    }
    d[tau] = s;
  }
  return d;
}

// A copy of the samples with every infinite or not-a-number sample replaced by 0.
std::vector<float> finite_copy(std::span<const float> samples) {
  std::vector<float> out(samples.begin(), samples.end());
  for (float& v : out) {
    if (!std::isfinite(v)) v = 0.0f;
  }
  return out;
}

// Sample i of x, with indices outside the audio held at its ends.
float at(std::span<const float> x, std::int64_t i) {
  const auto last = static_cast<std::int64_t>(x.size()) - 1;
  return x[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, last))];
}

// Position 10.25 reads samples 9 to 12 with fraction 0.25, holding the ends of the audio for
// indices outside it.
float read_cubic(std::span<const float> x, double pos) {
  const double base = std::floor(pos);
  const auto i = static_cast<std::int64_t>(base);
  const auto f = static_cast<float>(pos - base);
  return catmull_rom(at(x, i - 1), at(x, i), at(x, i + 1), at(x, i + 2), f);
}

}  // namespace

std::optional<float> detect_period(std::span<const float> samples, double sample_rate, double lowest_hz,
                                   double highest_hz) {
  if (!(sample_rate > 0.0) || !std::isfinite(sample_rate) || !(lowest_hz > 0.0)) return std::nullopt;
  // At 48000 Hz with lowest_hz = 50, lags = 960 and window = max(2048, 2880) = 2880, so at least
  // 3842 samples are needed.
  const double lags_d = std::ceil(sample_rate / lowest_hz);
  const double window_d = std::max<double>(kMinAnalysis, 3.0 * lags_d);
  if (!(static_cast<double>(samples.size()) >= window_d + lags_d + 2.0)) return std::nullopt;
  const auto lags = static_cast<std::size_t>(lags_d);
  const auto window = static_cast<std::size_t>(window_d);

  double min_lag_d = std::floor(sample_rate / highest_hz);
  // The shortest lag is at least 2. A highest_hz of 0 gives an infinite minimum, which the next
  // test rejects.
  min_lag_d = std::isnan(min_lag_d) ? 2.0 : std::max(2.0, min_lag_d);
  if (min_lag_d > lags_d) return std::nullopt;
  const auto min_lag = static_cast<std::size_t>(min_lag_d);

  const auto x = finite_copy(samples);
  // The analysed stretch is centred in the audio.
  const std::size_t start = (x.size() - (window + lags)) / 2;
  const auto d = difference(x.data() + start, window, lags);

  std::vector<float> n(lags + 1, 1.0f);
  float running = 0.0f;
  for (std::size_t tau = 1; tau <= lags; ++tau) {
    running += d[tau];
    // Each difference is divided by the running mean of the differences up to its lag, so values
    // near 0 mean a strong repeat at that lag. Lag 0 stays at 1.
    n[tau] = running > 0.0f ? d[tau] * static_cast<float>(tau) / running : 1.0f;
  }

  std::size_t tau = min_lag;
  while (tau <= lags && !(n[tau] < kClearDip)) ++tau;
  if (tau > lags) {
    tau = min_lag;
    for (std::size_t t = min_lag + 1; t <= lags; ++t) {
      if (n[t] < n[tau]) tau = t;
    }
    if (!(n[tau] < kWeakDip)) return std::nullopt;
  }
  while (tau + 1 <= lags && n[tau + 1] < n[tau]) ++tau;

  if (tau > 1 && tau + 1 <= lags) {
    const float a = n[tau - 1], b = n[tau], c = n[tau + 1];
    const float curve = a + c - 2.0f * b;
    // A parabola through the three values refines the lag: a = 0.3, b = 0.1 and c = 0.2 give curve
    // 0.3 and tau + 0.167.
    if (std::abs(curve) > 1e-12f) return static_cast<float>(tau) + 0.5f * (a - c) / curve;
  }
  return static_cast<float>(tau);
}

Frames extract_cycles(std::span<const float> samples, double period, std::size_t count,
                            std::size_t frame_size, bool align) {
  if (!(period >= 2.0) || count == 0 || frame_size == 0) {
    return fail(std::string("period, frame count and frame size must be positive"));
  }
  // span is the last start that leaves a full period plus cubic-read room. 1000 samples with
  // period 100 give 897, and three cycles then start at 1, 449 and 897.
  const double span = static_cast<double>(samples.size()) - period - 3.0;
  if (!(span >= 1.0)) return fail(std::string("audio is shorter than one cycle"));
  if (auto checked = check_frame_request(count, frame_size); !checked) return fail(checked.error());

  const auto x = finite_copy(samples);
  std::vector<float> out;
  out.reserve(count * frame_size);
  for (std::size_t k = 0; k < count; ++k) {
    const double nominal =
        count == 1 ? 1.0 : 1.0 + (span - 1.0) * static_cast<double>(k) / static_cast<double>(count - 1);
    double start = nominal;
    if (align) {
      // The search covers one period centred on the nominal start, kept within 1 and span.
      const double lo = std::min(std::max(nominal - period / 2.0, 1.0), std::max(1.0, span - period));
      const double hi = std::min(lo + period, span);
      double best = -1.0;
      for (auto i = static_cast<std::size_t>(std::ceil(lo)); static_cast<double>(i) <= hi && i + 1 < x.size();
           ++i) {
        if (x[i] < 0.0f && x[i + 1] >= 0.0f) {
          // A linear zero crossing between samples: x[i] = -0.2 and x[i + 1] = 0.6 give i + 0.25.
          // The crossing nearest the nominal start is kept.
          const double pos = static_cast<double>(i) - static_cast<double>(x[i] / (x[i + 1] - x[i]));
          if (best < 0.0 || std::abs(pos - nominal) < std::abs(best - nominal)) best = pos;
        }
      }
      if (best >= 0.0) start = best;
    }
    for (std::size_t j = 0; j < frame_size; ++j) {
      // frame_size points spread evenly over exactly one period.
      out.push_back(read_cubic(x, start + static_cast<double>(j) * period / static_cast<double>(frame_size)));
    }
  }
  return out;
}

Frames spectral_snapshots(std::span<const float> samples, float sample_rate, std::size_t count,
                                std::size_t frame_size, float pitch, std::size_t window,
                                std::size_t max_harmonics) {
  if (count == 0 || frame_size < 4 || !(pitch > 0.0f) || window < 16) {
    return fail(std::string("frame count, frame size, pitch and window must be positive"));
  }
  const std::uint64_t wanted = window;
  // The window is rounded up to a power of two, for example 3000 to 4096; the first branch avoids
  // overflow in bit_ceil.
  const std::uint64_t length = wanted > (std::uint64_t{1} << 62) ? std::uint64_t{1} << 63 : std::bit_ceil(wanted);
  if (samples.size() < length) {
    return fail("audio is shorter than the " + std::to_string(length) + "-sample window");
  }
  if (auto checked = check_frame_request(count, frame_size); !checked) return fail(checked.error());
  if (std::uint64_t{count} * length > kMaxSnapshotWork) {
    return fail("too many snapshots for that window (at most " + std::to_string(kMaxSnapshotWork) +
                " samples transformed in all)");
  }
  const auto l = static_cast<std::size_t>(length);

  std::vector<float> hann(l);
  const float lf = static_cast<float>(l);
  for (std::size_t i = 0; i < l; ++i) {
    hann[i] = 0.5f - 0.5f * cos_f(2.0f * kPi * static_cast<float>(i) / lf);
  }

  // Harmonics to rebuild: limited by the sample rate, the frame size and the caller.
  const double by_rate = std::floor(static_cast<double>(sample_rate) * 0.5 / static_cast<double>(pitch));
  // At 48000 Hz and pitch 440, by_rate is 54. A 2048-sample frame allows 1023, so the count
  // becomes min(54, max_harmonics).
  double harmonics = std::min<double>(by_rate, static_cast<double>(frame_size / 2 - 1));
  harmonics = std::min<double>(harmonics, static_cast<double>(max_harmonics));
  const std::size_t k_max = harmonics >= 1.0 ? static_cast<std::size_t>(harmonics) : 0;

  const auto x = finite_copy(samples);
  const std::size_t room = x.size() - l;
  std::vector<float> windowed(l), levels(k_max + 1);
  std::vector<float> out;
  out.reserve(count * frame_size);
  for (std::size_t s = 0; s < count; ++s) {
    // Snapshots are spread evenly from the start of the audio to the last full window; a single
    // snapshot takes the middle.
    const std::size_t start =
        count == 1 ? room / 2
                   : static_cast<std::size_t>(std::uint64_t{s} * room / static_cast<std::uint64_t>(count - 1));
    for (std::size_t i = 0; i < l; ++i) windowed[i] = x[start + i] * hann[i];
    const auto bins = wavetable::fft(windowed);
    std::fill(levels.begin(), levels.end(), 0.0f);
    for (std::size_t h = 1; h <= k_max; ++h) {
      // b is the harmonic's fractional FFT bin. With 440 Hz, 4096 points and 48000 Hz it is about
      // 37.55, so bins 37 and 38 are mixed about 0.45 and 0.55.
      const float b = pitch * static_cast<float>(h) * lf / sample_rate;
      if (!(b + 1.0f < lf / 2.0f)) break;
      const float i = std::floor(b);
      const auto bin = static_cast<std::size_t>(i);
      if (bin + 1 >= l / 2) break;
      const float frac = b - i;
      levels[h] = (1.0f - frac) * hypot_f(bins[bin].real(), bins[bin].imag()) +
                  frac * hypot_f(bins[bin + 1].real(), bins[bin + 1].imag());
    }
    // Only the harmonic levels are passed; the phases span is empty.
    const auto frame = *frame_from_spectrum(levels, {}, frame_size);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

Frames slice_fixed(std::span<const float> samples, std::size_t frame_size) {
  if (frame_size == 0) return fail(std::string("frame size must be > 0"));
  if (samples.size() < frame_size) {
    return fail("audio is shorter than one " + std::to_string(frame_size) + "-sample frame");
  }
  // A trailing partial frame is dropped: 1000 samples at frame size 256 keep 768.
  const std::size_t whole = samples.size() / frame_size * frame_size;
  return std::vector<float>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(whole));
}

Frames resample_table(std::span<const float> samples, std::size_t from_size, std::size_t to_size) {
  if (auto checked = check_frames(samples, from_size); !checked) return fail(checked.error());
  if (to_size == 0) return fail(std::string("frame size must be > 0"));
  const std::size_t frames = samples.size() / from_size;
  if (auto checked = check_frame_request(frames, to_size); !checked) return fail(checked.error());
  std::vector<float> out;
  out.reserve(frames * to_size);
  for (std::size_t f = 0; f < frames; ++f) {
    // Each frame is resampled on its own, so frame boundaries are kept.
    const auto frame = wavetable::resample_frame(samples.subspan(f * from_size, from_size), to_size);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

std::vector<float> bandlimit_frame(std::span<const float> frame, std::size_t highest_harmonic) {
  if (frame.empty()) return {};
  // The highest harmonic is capped at the frame length.
  return wavetable::bandlimit(frame, std::min(highest_harmonic, frame.size()));
}

}  // namespace quillory::webmodule
