// Building an 8 x 8 x 4 volume of 2048-sample frames from a saw through three spectral attributes
// (Brightness across, Low-pass down, Band-pass through the layers), normalised.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "webmodule/attributes.hpp"

namespace {

using namespace quillory::webmodule;

void Propagate8x8x4Spectral(benchmark::State& state) {
  std::vector<float> saw(2048);
  for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = 2.0f * static_cast<float>(i) / 2048.0f - 1.0f;
  const Sweep x{static_cast<int>(Attribute::Brightness), 0.8f};
  const Sweep y{static_cast<int>(Attribute::LowPass), 0.8f};
  const Sweep z{static_cast<int>(Attribute::BandPass), 0.9f};
  for (auto _ : state) {
    auto frames = propagate(saw, 8, 8, 4, x, y, z, true, true, 1);
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(Propagate8x8x4Spectral)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
