// The same calls as webmodule/tests/digests_test.cpp, compared with the same recorded digests:
// when both pass, the WebAssembly build gives the native build's bits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { wm, digest } from './load.mjs';

const recorded = new Map(readFileSync(new URL('../data/digests.txt', import.meta.url), 'utf8')
  .trim().split('\n').map((line) => line.split(' ')).map(([name, hex]) => [name, parseInt(hex, 16)]));

const saw = (cycles, total, n) => Float32Array.from({ length: n }, (_, i) => {
  const p = (i * cycles) / total;
  return 2 * (p - Math.floor(p)) - 1;
});
const square = (n) => Float32Array.from({ length: n }, (_, i) => (i < n / 2 ? 1 : -1));

function computed() {
  const d = new Map();
  const audio = saw(110, 44100, 4 * 44100);
  d.set('detectPeriod', digest(new Float32Array([wm.detectPeriod(audio, 44100, 20, 2000)])));
  d.set('extractCycles', digest(wm.extractCycles(audio, 400.9, 16, 512, true)));
  d.set('spectralSnapshots', digest(wm.spectralSnapshots(audio, 44100, 4, 1024, 110, 4096, 256)));
  d.set('resampleTable', digest(wm.resampleTable(saw(1, 2048, 2048), 2048, 1000)));
  d.set('bandlimitFrame', digest(wm.bandlimitFrame(saw(1, 2048, 2048), 100)));
  const frame = saw(1, 1024, 1024);
  for (let i = 0; i < 16; i++) {
    d.set(`applyAttr${i}+`, digest(wm.applyAttr(frame, i, 0.7, 3)));
    d.set(`applyAttr${i}-`, digest(wm.applyAttr(frame, i, -0.6, 3)));
  }
  d.set('propagate', digest(wm.propagate(saw(1, 256, 256), 4, 3, 2, 4, 0.8, 0, 0.8, 5, 0.9, true, true, 1)));
  d.set('morphLayers', digest(wm.morphLayers([saw(1, 256, 256), square(256)], 6, 'spectral', 256).frames));
  d.set('fitTable', digest(wm.fitTable({ frames: saw(8, 2048, 2048), frameSize: 256, columns: 8, rows: 1 }, 3, 3, 512,
    'spectral')));
  const luma = Float32Array.from({ length: 4 * 256 }, (_, i) => ((i * 37) % 101) / 100);
  d.set('imageFrames', digest(wm.imageFrames(luma, { frameSize: 256,
    axes: [{ role: 'image', steps: 4 }, { role: 'smoothing', steps: 3 }] })));
  return d;
}

test('the web module gives the native bits', () => {
  const now = computed();
  assert.equal(now.size, recorded.size);
  const differing = [...now].filter(([name, h]) => recorded.get(name) !== h).map(([name]) => name);
  assert.deepEqual(differing, []);
});
