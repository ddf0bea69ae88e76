// frameMagnitudes + framePhases + frameFromSpectrum of one 2048-sample frame, as the page calls
// them (target <= 60 us in wasm; see scripts/bench_webmodule.sh).
#include <benchmark/benchmark.h>

#include "webmodule/harmonics.hpp"
#include "webmodule_tools.hpp"

namespace {

using namespace quillory::webmodule;

void BM_SpectrumRoundTrip(benchmark::State& state) {
  const auto frame = bench_frames(1, 2048, 2);
  for (auto _ : state) {
    const auto m = frame_magnitudes(frame);
    const auto p = frame_phases(frame);
    benchmark::DoNotOptimize(frame_from_spectrum(m, p, 2048));
  }
}
BENCHMARK(BM_SpectrumRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
