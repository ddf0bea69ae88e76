// Times the web module's benchmark cases in WebAssembly, through the JavaScript face as the page
// calls it (copies in and out included): node webmodule_wasm.mjs WEBMODULE.mjs [REPETITIONS]
// Prints one JSON object: case name -> median processor milliseconds per call. The native programs
// bench_webmodule_* time the same cases (scripts/bench_webmodule.sh runs both).
import { pathToFileURL } from 'node:url';

const [modulePath, repetitionsArg] = process.argv.slice(2);
const wm = await import(pathToFileURL(modulePath).href);
await wm.ready;
const repetitions = Number(repetitionsArg ?? 5);

// The inputs of bench/webmodule_tools.hpp, float for float.
function benchFrames(count, n, seed) {
  const x = new Float32Array(count * n);
  let s = seed >>> 0;
  let walk = 0;
  for (let i = 0; i < x.length; i++) {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    const step = Math.fround(Math.fround((s >>> 8) / 16777216) * 2 - 1);
    walk = Math.fround(Math.fround(0.9 * walk) + step);
    x[i] = Math.fround(Math.fround(walk * 0.2) + 0.01);
  }
  return x;
}

// The process's processor time in milliseconds: on a busy machine it is steadier than the clock.
function cpuMs() {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

// Median over repetitions of the mean processor time per call, each repetition ~0.2 s.
function time(run) {
  run();
  const means = [];
  for (let r = 0; r < repetitions; r++) {
    let calls = 0;
    const start = cpuMs();
    let now = start;
    while (now - start < 200) {
      run();
      calls++;
      now = cpuMs();
    }
    means.push((now - start) / calls);
  }
  means.sort((a, b) => a - b);
  return means[Math.floor(means.length / 2)];
}

const table = benchFrames(256, 2048, 1);
const frame = benchFrames(1, 2048, 2);
const a = benchFrames(1, 2048, 3);
const b = benchFrames(1, 2048, 4);
const volume = benchFrames(16 * 16 * 4, 2048, 5);
const marks = new Array(16 * 16 * 4).fill(false);
for (const l of [0, 3]) for (const r of [0, 15]) for (const c of [0, 15]) marks[(l * 16 + r) * 16 + c] = true;

// The inputs of bench/webmodule_attributes.cpp and bench/webmodule_sample.cpp.
const saw = new Float32Array(2048);
for (let i = 0; i < saw.length; i++) saw[i] = Math.fround(2 * i) / 2048 - 1;
const rate = 44100;
const f = Math.fround;
const audio = new Float32Array(10 * rate);
for (let i = 0; i < audio.length; i++) {
  const p = (i * 110.0) / rate;
  audio[i] = f(f(f(2 * (p - Math.floor(p)) - 1) * 0.5) + f(f(0.1) * f(Math.sin(i * 0.001))));
}
const [brightness, lowPass, bandPass] = [0, 10, 12];

const results = {
  BM_Normalize: time(() => wm.normalize(table, 2048, true, 1)),
  BM_RemoveDc: time(() => wm.removeDc(table, 2048)),
  BM_AlignZeroCrossings: time(() => wm.alignZeroCrossings(table, 2048)),
  BM_SpectrumRoundTrip: time(() => wm.frameFromSpectrum(wm.frameMagnitudes(frame), wm.framePhases(frame), 2048)),
  BM_InterpolateFramesSpectral: time(() => wm.interpolateFrames(a, b, 62, true)),
  BM_LatticeFill: time(() => wm.morphGrid(volume, 2048, 16, 16, 4, marks, true)),
  Propagate8x8x4Spectral: time(() =>
    wm.propagate(saw, 8, 8, 4, brightness, 0.8, lowPass, 0.8, bandPass, 0.9, true, true, 1)),
  DetectPeriodAndExtractCycles: time(() => {
    const period = wm.detectPeriod(audio, rate, 20, 2000);
    wm.extractCycles(audio, period, 64, 2048, true);
  }),
  SpectralSnapshots64: time(() => wm.spectralSnapshots(audio, rate, 64, 2048, 110, 4096, 256)),
};
console.log(JSON.stringify(results));
