// Building a table from audio: pitch detection plus 64 cycles of 2048 from 10 s at 44.1 kHz, and
// 64 spectral snapshots with a 4096-sample window. The pitch search's difference function runs
// four lags side by side; the literal one-lag-at-a-time version is kept here as the reference,
// and the two must find the same period.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "webmodule/sample.hpp"

namespace {

using namespace quillory::webmodule;

constexpr double kRate = 44100.0;

// There are 441000 samples of a 110 Hz saw at amplitude 0.5, so one period is about 400.9 samples.
// A 0.1-amplitude sine of i * 0.001 is added, which repeats only every 6283 or so samples.
std::vector<float> ten_seconds_of_saw() {
  std::vector<float> x(static_cast<std::size_t>(10 * kRate));
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double p = static_cast<double>(i) * 110.0 / kRate;
    x[i] = static_cast<float>(2.0 * (p - std::floor(p)) - 1.0) * 0.5f +
           0.1f * static_cast<float>(std::sin(static_cast<double>(i) * 0.001));
  }
  return x;
}

// The pitch search as written: one lag at a time, the same single-precision sums.
std::optional<float> literal_detect_period(const std::vector<float>& x, double rate, double fmin, double fmax) {
  // With fmin 20 the largest lag is ceil(44100 / 20) = 2205. The window is max(2048, 6615) = 6615,
  // so at least 8822 samples are needed.
  const auto lags = static_cast<std::size_t>(std::ceil(rate / fmin));
  const std::size_t w = std::max<std::size_t>(2048, 3 * lags);
  if (x.size() < w + lags + 2) return std::nullopt;
  // The window is centred in the input: (441000 - 8820) / 2 = 216090.
  const std::size_t s = (x.size() - (w + lags)) / 2;
  // n[0] stays 1 because the normalisation loop starts at lag 1.
  std::vector<float> d(lags + 1, 0.0f), n(lags + 1, 1.0f);
  for (std::size_t tau = 0; tau <= lags; ++tau) {
    float sum = 0.0f;
    for (std::size_t j = 0; j < w; ++j) {
      const float e = x[s + j] - x[s + j + tau];
      sum += e * e;
    }
    d[tau] = sum;
  }
  float running = 0.0f;
  for (std::size_t tau = 1; tau <= lags; ++tau) {
    running += d[tau];
    // Each difference is divided by the mean of d[1..tau], giving d[tau] * tau / running. A
    // running sum of zero gives 1, so there is no division by zero.
    n[tau] = running > 0.0f ? d[tau] * static_cast<float>(tau) / running : 1.0f;
  }
  // With fmax 2000 the shortest lag searched is floor(44100 / 2000) = 22. It is never below 2.
  const std::size_t m = std::max<std::size_t>(2, static_cast<std::size_t>(std::floor(rate / fmax)));
  std::size_t tau = m;
  while (tau <= lags && !(n[tau] < 0.15f)) ++tau;
  if (tau > lags) {
    // No lag fell under 0.15, so the smallest value from m up is taken instead. It counts only if
    // it is under 0.4; otherwise no period is reported.
    tau = m;
    for (std::size_t t = m + 1; t <= lags; ++t) {
      if (n[t] < n[tau]) tau = t;
    }
    if (!(n[tau] < 0.4f)) return std::nullopt;
  }
  while (tau + 1 <= lags && n[tau + 1] < n[tau]) ++tau;
  // A parabola through three points places the minimum between lags. For a = 0.3, b = 0.1, c =
  // 0.2, curve = 0.3 and the result is tau + 0.167.
  if (tau > 1 && tau + 1 <= lags) {
    const float a = n[tau - 1], b = n[tau], c = n[tau + 1];
    const float curve = a + c - 2.0f * b;
    if (std::abs(curve) > 1e-12f) return static_cast<float>(tau) + 0.5f * (a - c) / curve;
  }
  return static_cast<float>(tau);
}

void DetectPeriodAndExtractCycles(benchmark::State& state) {
  const auto audio = ten_seconds_of_saw();
  for (auto _ : state) {
    const auto period = detect_period(audio, kRate, 20.0, 2000.0);
    auto frames = extract_cycles(audio, *period, 64, 2048, true);
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(DetectPeriodAndExtractCycles)->Unit(benchmark::kMillisecond);

void LiteralDetectPeriodAndExtractCycles(benchmark::State& state) {
  const auto audio = ten_seconds_of_saw();
  const auto fast = detect_period(audio, kRate, 20.0, 2000.0);
  const auto literal = literal_detect_period(audio, kRate, 20.0, 2000.0);
  // Both searches must find a period, and the two periods must be exactly equal. Otherwise the
  // program aborts before any timing.
  if (!fast || !literal || *fast != *literal) {
    std::fprintf(stderr, "the pitch search differs from its literal form\n");
    std::abort();
  }
  for (auto _ : state) {
    const auto period = literal_detect_period(audio, kRate, 20.0, 2000.0);
    auto frames = extract_cycles(audio, *period, 64, 2048, true);
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(LiteralDetectPeriodAndExtractCycles)->Unit(benchmark::kMillisecond);

void SpectralSnapshots64(benchmark::State& state) {
  const auto audio = ten_seconds_of_saw();
  for (auto _ : state) {
    // There are 64 snapshots of 2048 samples at a 110 Hz pitch, each taken through a 4096-sample
    // window.
    auto frames = spectral_snapshots(audio, static_cast<float>(kRate), 64, 2048, 110.0f, 4096, 256);
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(SpectralSnapshots64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
