// The parameter store's audio-thread operations: building the synth settings when the epoch has
// moved (target <= 2 us, no allocation) and the per-block walk over the editor-changed flags when
// none is set (target <= 0.3 us). Each reports the heap allocations it made per call.

#include <benchmark/benchmark.h>

#include "core/param_values.hpp"
#include "testsupport/heap_counter.hpp"

namespace {

using quillory::core::ParamValues;

using quillory::testsupport::HeapCounter;

void report_allocations(benchmark::State& state, const HeapCounter& counter) {
  state.counters["allocs_per_call"] = benchmark::Counter(
      static_cast<double>(counter.calls().allocations), benchmark::Counter::kAvgIterations);
}

void BM_Settings(benchmark::State& state) {
  ParamValues values;
  values.set(20, 8.0f);  // a synced LFO, so the division lookup is taken too
  const HeapCounter counter;
  for (auto _ : state) {
    auto settings = values.settings();
    benchmark::DoNotOptimize(settings);
  }
  report_allocations(state, counter);
}
BENCHMARK(BM_Settings);

void BM_TakeEditorChangesNoFlags(benchmark::State& state) {
  ParamValues values;
  std::size_t reported = 0;
  const HeapCounter counter;
  for (auto _ : state) {
    values.take_editor_changes([&](std::size_t) { ++reported; });
    benchmark::DoNotOptimize(reported);
  }
  report_allocations(state, counter);
}
BENCHMARK(BM_TakeEditorChangesNoFlags);

}  // namespace

BENCHMARK_MAIN();
