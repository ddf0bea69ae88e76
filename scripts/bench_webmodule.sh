#!/usr/bin/env bash
# The web module's benchmarks, natively and as WebAssembly under Node in the same run, with the
# medians of processor time per call side by side (steadier than the clock on a shared machine):
# scripts/bench_webmodule.sh [BUILD_DIR (default build/release)]
# The build tree must hold the bench_webmodule_* programs and webmodule/webmodule.mjs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
reps=${REPETITIONS:-5}

native=$(mktemp)
trap 'rm -f "$native"' EXIT
for group in processing harmonics morphing attributes sample; do
  "$build/bench/bench_webmodule_$group" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true --benchmark_format=json >>"$native"
  echo >>"$native"
done
wasm=$(node --no-warnings bench/webmodule_wasm.mjs "$build/webmodule/webmodule.mjs" "$reps")

NATIVE="$native" WASM="$wasm" node --no-warnings -e '
  const fs = require("fs");
  // Google Benchmark writes one JSON document per program; take each case'"'"'s median processor time.
  const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 };
  const native = {};
  for (const doc of fs.readFileSync(process.env.NATIVE, "utf8").split(/\n(?=\{)/)) {
    if (!doc.trim()) continue;
    for (const b of JSON.parse(doc).benchmarks) {
      if (b.aggregate_name === "median") native[b.run_name] = b.cpu_time * scale[b.time_unit];
    }
  }
  const wasm = JSON.parse(process.env.WASM);
  const show = (ms) => (ms < 1 ? `${(ms * 1000).toFixed(1)} us` : `${ms.toFixed(2)} ms`);
  console.log("case".padEnd(30), "native".padStart(12), "wasm".padStart(12), "wasm/native".padStart(12));
  for (const [name, ms] of Object.entries(wasm)) {
    const n = native[name];
    console.log(name.padEnd(30), show(n).padStart(12), show(ms).padStart(12), (ms / n).toFixed(2).padStart(12));
  }'
