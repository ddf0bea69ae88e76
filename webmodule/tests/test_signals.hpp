#pragma once
// Signals and spectrum probes for the web-module tests.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace quillory::webmodule::testing {

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A naive (not band-limited) rising saw of `hz` at `rate`, from -1 to 1.
inline std::vector<float> saw(double hz, double rate, std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double p = static_cast<double>(i) * hz / rate;
    x[i] = static_cast<float>(2.0 * (p - std::floor(p)) - 1.0);
  }
  return x;
}

inline std::vector<float> sine(double cycles_per_sample, std::size_t n, double amplitude = 1.0,
                               double phase = 0.0) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(amplitude * std::sin(kTwoPi * cycles_per_sample * static_cast<double>(i) + phase));
  }
  return x;
}

// One cycle of the band-limited square (odd harmonics 1/k) or saw (all harmonics 1/k).
inline std::vector<float> additive(std::size_t n, bool odd_only) {
  std::vector<float> x(n, 0.0f);
  for (std::size_t k = 1; k < n / 2; ++k) {
    if (odd_only && k % 2 == 0) continue;
    for (std::size_t i = 0; i < n; ++i) {
      x[i] += static_cast<float>(std::sin(kTwoPi * static_cast<double>(k * i) / static_cast<double>(n)) /
                                 static_cast<double>(k));
    }
  }
  return x;
}

// Amplitude of harmonic k of a frame (a plain DFT in double precision).
inline double harmonic(std::span<const float> x, std::size_t k) {
  std::complex<double> sum = 0.0;
  const double n = static_cast<double>(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    sum += static_cast<double>(x[i]) * std::polar(1.0, -kTwoPi * static_cast<double>(k * i) / n);
  }
  return (k == 0 ? 1.0 : 2.0) * std::abs(sum) / n;
}

inline double max_abs(std::span<const float> x) {
  double m = 0.0;
  for (float v : x) m = std::max(m, static_cast<double>(std::abs(v)));
  return m;
}

}  // namespace quillory::webmodule::testing
