// Files opened in the page and morphing tables into a volume, through the web module.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { wm, harmonic } from './load.mjs';

// A mono 16-bit WAV with an optional "clm " text.
function wav(samples, clm) {
  const chunks = [];
  const chunk = (id, data) => {
    const head = new Uint8Array(8);
    head.set([...id].map((c) => c.charCodeAt(0)));
    new DataView(head.buffer).setUint32(4, data.length, true);
    chunks.push(head, data);
    if (data.length % 2) chunks.push(new Uint8Array(1));
  };
  const fmt = new DataView(new ArrayBuffer(16));
  fmt.setUint16(0, 1, true);
  fmt.setUint16(2, 1, true);
  fmt.setUint32(4, 44100, true);
  fmt.setUint16(14, 16, true);
  chunk('fmt ', new Uint8Array(fmt.buffer));
  if (clm) chunk('clm ', new TextEncoder().encode(clm));
  const data = new DataView(new ArrayBuffer(samples.length * 2));
  samples.forEach((v, i) => data.setInt16(i * 2, v, true));
  chunk('data', new Uint8Array(data.buffer));
  const body = chunks.reduce((n, c) => n + c.length, 0);
  const out = new Uint8Array(12 + body);
  out.set([...'RIFF'].map((c) => c.charCodeAt(0)));
  out.set([...'WAVE'].map((c) => c.charCodeAt(0)), 8);
  let at = 12;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

test('decodeWav gives samples, rate and hint; failures read as displayed', () => {
  const decoded = wm.decodeWav(wav([16384, -16384, 0], '<!>3 x'));
  assert.deepEqual(decoded.samples, new Float32Array([0.5, -0.5, 0]));
  assert.equal(decoded.sampleRate, 44100);
  assert.equal(decoded.frameSizeHint, 3);
  assert.equal(decoded.grid, null);
  assert.equal(wm.decodeWav(wav([1, 2])).frameSizeHint, null);
  assert.throws(() => wm.decodeWav(new Uint8Array(11)), { message: 'invalid format: not a RIFF/WAVE file' });
  assert.throws(() => wm.decodeWav(new Uint8Array(0)), { message: 'invalid format: not a RIFF/WAVE file' });
});

test('decodeSurge gives frames and their size', () => {
  const file = new Uint8Array(12 + 8);
  file.set([...'vawt'].map((c) => c.charCodeAt(0)));
  const view = new DataView(file.buffer);
  view.setUint32(4, 2, true);
  view.setUint16(8, 2, true);
  view.setUint16(10, 0x04, true);
  [16384, -16384, 0, 8192].forEach((v, i) => view.setInt16(12 + 2 * i, v, true));
  const decoded = wm.decodeSurge(file);
  assert.equal(decoded.frameSize, 2);
  assert.deepEqual(decoded.samples, new Float32Array([1, -1, 0, 0.5]));
  assert.throws(() => wm.decodeSurge(file.subarray(0, 11)), { message: 'invalid format: not a Surge .wt file' });
});

test('sphereWaves knows the two sphere lengths', () => {
  assert.equal(wm.sphereWaves(new Float32Array(13824)).length, 13824);
  assert.equal(wm.sphereWaves(new Float32Array(110592)), null);
  assert.equal(wm.sphereWaves(new Float32Array(1000)), null);
});

test('fitTable and morphLayers: a grid placed, sources on their layers, spectral midpoint', () => {
  const corners = [0, 1, 2, 4].map((v) => new Float32Array(2).fill(v));
  const placed = wm.fitTable({ frames: corners, columns: 2, rows: 2 }, 3, 3, 2, 'crossfade');
  assert.deepEqual(Array.from(placed.filter((_, i) => i % 2 === 0)), [0, 0.5, 1, 1, 1.75, 2.5, 2, 3, 4]);
  assert.throws(() => wm.fitTable({ frames: corners, columns: 3, rows: 1 }, 2, 2, 2, 'spectral'),
    { message: "That table's frames don't fit its shape." });

  const low = Float32Array.from({ length: 16 }, (_, i) => Math.sin((2 * Math.PI * i) / 16) - 0.2);
  const high = low.map((v) => v + 0.4);
  const volume = wm.morphLayers([low, high], 3, 'spectral', 16);
  assert.deepEqual(volume.marks, [true, false, true]);
  const middle = volume.frames.subarray(16, 32);
  assert.ok(harmonic(middle, 0) < 1e-6 && Math.abs(harmonic(middle, 1) - 1) < 1e-5);
  assert.throws(() => wm.morphLayers([new Float32Array(256), new Float32Array(256)], 17, 'spectral', 1),
    { message: '4352 frames is too many; use a smaller grid or fewer layers.' });
});
