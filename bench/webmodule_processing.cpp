// The frame processing commands on a 256 x 2048 table (target <= 5 ms each in wasm; the wasm
// figures come from bench/webmodule_wasm.mjs, run beside this by scripts/bench_webmodule.sh).
#include <benchmark/benchmark.h>

#include "webmodule/processing.hpp"
#include "webmodule_tools.hpp"

namespace {

using namespace quillory::webmodule;

const std::vector<float>& table() {
  static const std::vector<float> t = bench_frames(256, 2048, 1);
  return t;
}

void BM_Normalize(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(normalize(table(), 2048, true, 1.0f));
}
BENCHMARK(BM_Normalize)->Unit(benchmark::kMillisecond);

void BM_RemoveDc(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(remove_dc(table(), 2048));
}
BENCHMARK(BM_RemoveDc)->Unit(benchmark::kMillisecond);

void BM_AlignZeroCrossings(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(align_zero_crossings(table(), 2048));
}
BENCHMARK(BM_AlignZeroCrossings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
