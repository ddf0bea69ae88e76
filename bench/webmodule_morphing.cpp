// Spectral interpolateFrames of 62 frames between two 2048-sample keyframes (target <= 40 ms in
// wasm) and the lattice fill of a 16 x 16 x 4 volume of 2048-sample frames keyed at its eight
// corners (target <= 250 ms in wasm); see scripts/bench_webmodule.sh.
#include <benchmark/benchmark.h>

#include "webmodule/morphing.hpp"
#include "webmodule_tools.hpp"

namespace {

using namespace quillory::webmodule;

void BM_InterpolateFramesSpectral(benchmark::State& state) {
  const auto a = bench_frames(1, 2048, 3), b = bench_frames(1, 2048, 4);
  for (auto _ : state) benchmark::DoNotOptimize(interpolate_frames(a, b, 62, true));
}
BENCHMARK(BM_InterpolateFramesSpectral)->Unit(benchmark::kMillisecond);

void BM_LatticeFill(benchmark::State& state) {
  const Shape shape{16, 16, 4};
  const auto frames = bench_frames(16 * 16 * 4, 2048, 5);
  std::vector<std::uint8_t> marks(16 * 16 * 4, 0);
  for (std::size_t l : {0, 3})
    for (std::size_t r : {0, 15})
      for (std::size_t c : {0, 15}) marks[(l * 16 + r) * 16 + c] = 1;
  for (auto _ : state)
    benchmark::DoNotOptimize(morph_grid(frames, 2048, shape, marks, true, false));
}
BENCHMARK(BM_LatticeFill)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
