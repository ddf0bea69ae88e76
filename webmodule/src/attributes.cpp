/*
 * Bends frames by sixteen attributes and sweeps a seed through them. apply_attr clamps the amount
 * and dispatches by kind. Spectral attributes take frame_spectrum, change levels or phases and
 * rebuild with frame_from_spectrum. Fold and Drive bend samples at 8 times the length. Noise mixes
 * in attribute_noise, and Skew, Sync and Crush read or round samples in time. propagate chains
 * stage calls Z, then Y, then X into each output slot, handing every stage the same noise seed.
 */
#include "webmodule/attributes.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "float_math.hpp"
#include "webmodule/harmonics.hpp"
#include "wavetable/dsp.hpp"

namespace quillory::webmodule {
namespace {

constexpr std::size_t kOversample = 8;   // shaping curves run at 8 times the frame length
constexpr float kNormalizeFloor = 0.001f;  // propagate: frames quieter than this become silent

// The ten spectral attributes go through shape_spectrum; apply_attr's switch routes the other six.
bool is_spectral(Attribute a) {
  switch (a) {
    case Attribute::Brightness:
    case Attribute::FilterLpHp:
    case Attribute::OddEven:
    case Attribute::Formant:
    case Attribute::LowPass:
    case Attribute::HighPass:
    case Attribute::BandPass:
    case Attribute::Dispersion:
    case Attribute::AllPass:
    case Attribute::Comb:
      return true;
    default:
      return false;
  }
}

// Sample of the cycle at position q (in samples), Catmull-Rom with wrap-around.
float read_wrapped(std::span<const float> x, float q) {
  const auto n = static_cast<std::int64_t>(x.size());
  const float base = std::floor(q);
  const float t = q - base;
  // Positions far outside the cycle (or not numbers) are folded in before converting.
  const float folded = std::isfinite(base) ? std::fmod(base, static_cast<float>(n)) : 0.0f;
  const auto i = static_cast<std::int64_t>(folded);
  auto at = [&](std::int64_t k) { return x[static_cast<std::size_t>(((k % n) + n) % n)]; };
  return catmull_rom(at(i - 1), at(i), at(i + 1), at(i + 2), t);
}

// Resonant bump around the cutoff c used by the negative side of Low-pass and High-pass.
float resonance(float k, float c, float amount) {
  // The gain is 1 + 5|amount| at k = c, falling with squared log distance: at amount -1, k = c
  // gives 6, and one log step of 0.3 away gives about 1.7.
  const float l = log_f(k / c);
  return 1.0f + 5.0f * std::abs(amount) * exp_f(-(l * l) / 0.045f);
}

// The spectral attributes: levels (and, for some, phases) changed, the frame rebuilt.
std::vector<float> shape_spectrum(std::span<const float> x, Attribute attr, float a, std::uint32_t) {
  const std::size_t n = x.size();
  auto s = frame_spectrum(x);
  auto& m = s.magnitudes;
  auto& phi = s.phases;
  const std::size_t h = m.size();
  const float hf = static_cast<float>(h);
  const bool keep_constant = attr == Attribute::Dispersion || attr == Attribute::AllPass;
  // Dispersion and AllPass only turn phases and restore the signed constant after the rebuild;
  // every other spectral attribute drops it.
  if (!keep_constant && h > 0) m[0] = 0.0f;

  switch (attr) {
    case Attribute::Brightness:
      // Harmonic k is scaled by k^a: at a = 1 harmonic 4 is 4 times louder, at a = -1 a quarter.
      for (std::size_t k = 2; k < h; ++k) m[k] *= pow_f(static_cast<float>(k), a);
      break;
    case Attribute::FilterLpHp:
      for (std::size_t k = 1; k < h; ++k) {
        const float kf = static_cast<float>(k);
        if (a < 0.0f) {
          // Negative amounts low-pass at c = h^(a+1), positive ones high-pass at c = h^a; either
          // curve is 1/sqrt(2) at k = c. With h = 1024 and a = -0.5, c = 32.
          const float c = pow_f(hf, a + 1.0f);
          m[k] *= 1.0f / std::sqrt(pow_f(kf / c, 8.0f) + 1.0f);
        } else {
          const float c = pow_f(hf, a);
          m[k] *= 1.0f / std::sqrt(pow_f(c / kf, 8.0f) + 1.0f);
        }
      }
      break;
    case Attribute::OddEven:
      for (std::size_t k = 1; k < h; ++k) {
        // Negative amounts fade even harmonics (gone at -1), positive ones fade odd harmonics, the
        // fundamental included.
        if (a < 0.0f && k % 2 == 0) m[k] *= 1.0f + a;
        if (a > 0.0f && k % 2 == 1) m[k] *= 1.0f - a;
      }
      break;
    case Attribute::Formant: {
      // Harmonic k takes the level interpolated at k / scale, scale 0.25 .. 4, and the phase of
      // the nearer source. At scale 2, k = 3 reads u = 1.5: half m[1], half m[2], phase of 2.
      const float scale = exp2_f(2.0f * a);
      std::vector<float> level(h, 0.0f), phase(h, 0.0f);
      for (std::size_t k = 1; k < h; ++k) {
        const float u = static_cast<float>(k) / scale;
        if (u >= 1.0f) {
          const float jf = std::floor(u);
          const auto j = static_cast<std::size_t>(jf);
          const float f = u - jf;
          // u grows with k, so once j + 1 reaches h every higher harmonic is out of range too.
          if (j + 1 >= h) break;  // this harmonic and all higher stay 0
          level[k] = (1.0f - f) * m[j] + f * m[j + 1];
          phase[k] = f < 0.5f ? phi[j] : phi[j + 1];
        } else if (k == 1) {
          level[k] = m[k];
          phase[k] = phi[k];
        }
      }
      m = std::move(level);
      phi = std::move(phase);
      break;
    }
    case Attribute::LowPass: {
      // Cutoff h^(1 - |a|), kept at least 1; a NaN cutoff becomes 1. Negative amounts add the
      // resonant bump at the cutoff.
      float c = pow_f(hf, 1.0f - std::abs(a));
      c = std::isnan(c) ? 1.0f : std::max(c, 1.0f);
      for (std::size_t k = 1; k < h; ++k) {
        const float kf = static_cast<float>(k);
        m[k] *= 1.0f / std::sqrt(pow_f(kf / c, 8.0f) + 1.0f);
        if (a < 0.0f) m[k] *= resonance(kf, c, a);
      }
      break;
    }
    case Attribute::HighPass: {
      // The cutoff rises from 1 at small amounts to h at plus or minus 1.
      const float c = pow_f(hf, std::abs(a));
      for (std::size_t k = 1; k < h; ++k) {
        const float kf = static_cast<float>(k);
        m[k] *= 1.0f / std::sqrt(pow_f(c / kf, 8.0f) + 1.0f);
        if (a < 0.0f) m[k] *= resonance(kf, c, a);
      }
      break;
    }
    case Attribute::BandPass: {
      // The band centres at a quarter (negative) or three quarters (positive) of log h: with h =
      // 1024, near harmonic 5.7 or 181. Sigma narrows from 20.5 at 0 to 0.5 at plus or minus 1.
      const float g = log_f(hf) * (a < 0.0f ? 0.25f : 0.75f);
      const float spread = 1.0f - std::abs(a);
      const float sigma = 20.0f * spread * spread + 0.5f;
      for (std::size_t k = 1; k < h; ++k) {
        const float d = log_f(static_cast<float>(k)) - g;
        m[k] *= exp_f(-(d * d) / (2.0f * sigma * sigma));
      }
      break;
    }
    case Attribute::Dispersion:
      for (std::size_t k = 1; k < h; ++k) {
        const float kf = static_cast<float>(k);
        // The phase turn grows with k squared: at a = 1 harmonic 8 turns by pi.
        phi[k] += a * kPi * kf * kf / 64.0f;
      }
      break;
    case Attribute::AllPass:
      // The turn is 16a·atan(k/8): harmonic 8 turns by 4·pi·a.
      for (std::size_t k = 1; k < h; ++k) phi[k] -= 16.0f * a * atan_f(static_cast<float>(k) / 8.0f);
      break;
    case Attribute::Comb: {
      // Gain 1 - d(cos + 1) notches harmonics at multiples of the period (6 positive, 3 negative)
      // down to 0 at |a| = 1; with period 6, harmonic 3 keeps gain 1.
      const float d = std::abs(a) / 2.0f;
      const float period = a > 0.0f ? 6.0f : 3.0f;
      for (std::size_t k = 1; k < h; ++k) {
        m[k] *= 1.0f - d * (cos_f(2.0f * kPi * static_cast<float>(k) / period) + 1.0f);
      }
      break;
    }
    default:
      break;
  }

  // n is nonzero here because apply_attr returns empty frames before dispatching.
  auto out = *frame_from_spectrum(m, phi, n);
  if (keep_constant) {
    // The rebuild carries only the size of the constant part; put its sign back.
    const float shift = frame_mean(x) - (h > 0 ? m[0] : 0.0f);
    for (float& v : out) v += shift;
  }
  return out;
}

// Fold and Drive: the curve applied at 8 times the length, then back.
std::vector<float> shape_oversampled(std::span<const float> x, Attribute attr, float a) {
  const std::size_t n = x.size();
  // The curve runs on the 8-times-longer frame, and resample_frame brings it back to n.
  auto up = wavetable::resample_frame(x, n * kOversample);
  if (attr == Attribute::Fold) {
    // Gain 1 .. 8. Positive amounts fold through a sine, negative ones through a triangle: y = 1.5
    // gives t = 2.5 and out 0.5.
    const float g = 1.0f + 7.0f * std::abs(a);
    for (float& v : up) {
      const float y = g * v;
      if (a > 0.0f) {
        v = sin_f(y * kPi / 2.0f);
      } else {
        float t = std::fmod(y + 1.0f, 4.0f);
        if (t < 0.0f) t += 4.0f;
        v = t < 2.0f ? t - 1.0f : 3.0f - t;
      }
    }
  } else if (a < 0.0f) {
    // Negative Drive raises |v| to a power from 1 to 4, pulling small values toward 0 with their
    // sign kept. Positive Drive is tanh at gain 1 .. 16, divided so that 1 still maps to 1.
    const float e = 1.0f - 3.0f * a;
    for (float& v : up) {
      if (std::isnan(v)) continue;
      v = std::copysign(pow_f(std::abs(v), e), v);
      if (v == 0.0f) v = 0.0f;  // sign(0) is 0: no negative zero
    }
  } else {
    const float g = 1.0f + 15.0f * a;
    const float norm = tanh_f(g);
    for (float& v : up) v = tanh_f(g * v) / norm;
  }
  return wavetable::resample_frame(up, n);
}

std::vector<float> shape_time(std::span<const float> x, Attribute attr, float a) {
  const std::size_t n = x.size();
  const float nf = static_cast<float>(n);
  std::vector<float> out(n);
  switch (attr) {
    case Attribute::Skew: {
      // Negative amounts read at p^e with e from 1 to 4. Positive ones read the first half cycle
      // over p < s (s from 0.5 to 0.99) and the rest after, piecewise linearly.
      const float e = 1.0f - 3.0f * a;
      const float s = 0.5f + 0.49f * a;
      for (std::size_t i = 0; i < n; ++i) {
        const float p = static_cast<float>(i) / nf;
        float q;
        if (a < 0.0f) {
          q = pow_f(p, e);
        } else {
          q = p < s ? 0.5f * p / s : 0.5f + 0.5f * (p - s) / (1.0f - s);
        }
        out[i] = read_wrapped(x, q * nf);
      }
      break;
    }
    case Attribute::Sync: {
      // The cycle is read r = 2^(3a) times per frame, from 1/8 to 8, wrapping by the fractional
      // part.
      const float r = exp2_f(3.0f * a);
      for (std::size_t i = 0; i < n; ++i) {
        const float v = static_cast<float>(i) / nf * r;
        out[i] = read_wrapped(x, (v - std::floor(v)) * nf);
      }
      break;
    }
    case Attribute::Crush:
      if (a < 0.0f) {
        // Negative amounts hold each sample for round(n / steps) samples, steps = 4(n/4)^(b²): n =
        // 2048, a = -1 gives b = 0, steps 4, hold 512.
        const float b = a + 1.0f;
        float steps = 4.0f * pow_f(nf / 4.0f, b * b);
        if (std::isnan(steps)) steps = 1.0f;
        const float hold_f = std::round(nf / std::max(steps, 1.0f));
        const std::size_t hold = hold_f >= 1.0f ? static_cast<std::size_t>(std::min(hold_f, nf)) : 1;
        for (std::size_t i = 0; i < n; ++i) out[i] = x[i - i % hold];
      } else {
        // Positive amounts round to 1/q steps, q = 2^(14(1-a)² + 1): at a = 1, q = 2, steps of
        // 0.5.
        const float e = 1.0f - a;
        const float q = exp2_f(14.0f * e * e + 1.0f);
        for (std::size_t i = 0; i < n; ++i) out[i] = std::round(x[i] * q) / q;
      }
      break;
    default:
      break;
  }
  return out;
}

std::vector<float> shape_noise(std::span<const float> x, float a, std::uint32_t seed) {
  const std::size_t n = x.size();
  auto noise = attribute_noise(seed, n);
  // Negative amounts darken the noise by 1/(1 + k/8) per harmonic and drop its constant part.
  if (a < 0.0f) {
    auto s = frame_spectrum(noise);
    if (!s.magnitudes.empty()) s.magnitudes[0] = 0.0f;
    for (std::size_t k = 1; k < s.magnitudes.size(); ++k) {
      s.magnitudes[k] *= 1.0f / (1.0f + static_cast<float>(k) / 8.0f);
    }
    noise = *frame_from_spectrum(s.magnitudes, s.phases, n);
  }
  // The noise is scaled to the frame's own peak (at least 0.001), so at |a| = 1 it fully replaces
  // the frame at the same level.
  const float noise_peak = std::max(frame_peak(noise), 0.000001f);
  const float level = std::max(frame_peak(x), 0.001f);
  const float mix = std::abs(a);
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = (1.0f - mix) * x[i] + mix * level * (noise[i] / noise_peak);
  return out;
}

}  // namespace

std::vector<float> attribute_noise(std::uint32_t seed, std::size_t n) {
  // The seed is mixed into the starting state; each xorshift step maps state / 2^32 onto -1 .. 1.
  std::uint32_t x = ((seed * 0x9E3779B9u) & ~1u) ^ 0x6A09E667u;
  std::vector<float> out(n);
  for (auto& v : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = 2.0f * (static_cast<float>(x) * 0x1p-32f) - 1.0f;
  }
  return out;
}

Frames apply_attr(std::span<const float> frame, std::int64_t index, float amount, std::uint32_t noise_seed) {
  if (index < 0 || index >= kAttributeCount) return fail(std::string("unknown attribute"));
  // A NaN amount becomes 0 and therefore an exact copy.
  const float a = std::isnan(amount) ? 0.0f : std::clamp(amount, -1.0f, 1.0f);
  if (frame.empty() || a == 0.0f) return std::vector<float>(frame.begin(), frame.end());
  const auto attr = static_cast<Attribute>(index);
  if (is_spectral(attr)) return shape_spectrum(frame, attr, a, noise_seed);
  switch (attr) {
    case Attribute::Fold:
    case Attribute::Drive:
      return shape_oversampled(frame, attr, a);
    case Attribute::Noise:
      return shape_noise(frame, a, noise_seed);
    default:
      return shape_time(frame, attr, a);
  }
}

namespace {

// Amount of a stage at coordinate i of an axis of n points.
float sweep_amount(const Sweep& sweep, std::size_t i, std::size_t n, bool centred) {
  // Centred over 5 points with range 1 gives -1, -0.5, 0, 0.5, 1; uncentred gives 0 .. 1. A single
  // point gets 0.
  if (n == 1) return 0.0f;
  const float t = static_cast<float>(i) / static_cast<float>(n - 1);
  return centred ? sweep.range * (2.0f * t - 1.0f) : sweep.range * t;
}

bool has_attribute(const Sweep& s) { return s.attribute >= 0 && s.attribute < kAttributeCount; }

std::vector<float> stage(const std::vector<float>& in, const Sweep& sweep, float amount, std::uint32_t seed) {
  // has_attribute admits only indices apply_attr accepts, so value() reads a success.
  if (!has_attribute(sweep)) return in;
  return std::move(apply_attr(in, sweep.attribute, amount, seed).value());
}

void normalize_frame(std::span<float> frame) {
  // The mean is removed first, so the peak is measured around 0; a peak at or below 0.001 leaves
  // silence.
  const float mean = frame_mean(frame);
  for (float& v : frame) v -= mean;
  const float peak = frame_peak(frame);
  if (peak > kNormalizeFloor) {
    for (float& v : frame) v /= peak;
  } else {
    std::fill(frame.begin(), frame.end(), 0.0f);
  }
}

}  // namespace

Frames propagate(std::span<const float> seed, std::size_t columns, std::size_t rows, std::size_t layers,
                       Sweep x, Sweep y, Sweep z, bool centred, bool normalize, std::uint32_t noise_seed) {
  if (seed.empty() || columns == 0 || rows == 0 || layers == 0) {
    return fail(std::string("seed, columns, rows and layers must be non-empty"));
  }
  // Each count is at most the frame limit, so the product cannot overflow.
  if (columns > kMaxFrameCount || rows > kMaxFrameCount || layers > kMaxFrameCount) {
    // The message is the one for the largest count.
    return fail(check_frame_request(std::max({columns, rows, layers}), seed.size()).error());
  }
  const std::uint64_t frames = std::uint64_t{columns} * rows * layers;
  if (auto checked = check_frame_request(frames, seed.size()); !checked) return fail(checked.error());

  const std::size_t n = seed.size();
  const std::vector<float> seed_frame(seed.begin(), seed.end());
  std::vector<float> out(static_cast<std::size_t>(frames) * n);
  // Each stage depends only on its own axis and the ones outside it, so the Z stage runs once per
  // layer and the Y stage once per row.
  for (std::size_t l = 0; l < layers; ++l) {
    const auto zs = stage(seed_frame, z, sweep_amount(z, l, layers, centred), noise_seed);
    for (std::size_t r = 0; r < rows; ++r) {
      const auto ys = stage(zs, y, sweep_amount(y, r, rows, centred), noise_seed);
      for (std::size_t c = 0; c < columns; ++c) {
        const auto xs = stage(ys, x, sweep_amount(x, c, columns, centred), noise_seed);
        // Slots follow frame index = (layer · rows + row) · columns + column.
        const std::span<float> frame(out.data() + ((l * rows + r) * columns + c) * n, n);
        std::copy(xs.begin(), xs.end(), frame.begin());
        if (normalize) normalize_frame(frame);
      }
    }
  }
  return out;
}

}  // namespace quillory::webmodule
