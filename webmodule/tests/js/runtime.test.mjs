// The built webmodule.mjs as the page and Node import it: loading, copying in and out, lists as
// arrays or Float32Array, and failures as Errors with the module's message.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

const path = process.env.QUILLORY_WEBMODULE;
assert.ok(path, 'QUILLORY_WEBMODULE names the built webmodule.mjs');
const wm = await import(pathToFileURL(path).href);
await wm.ready;

test('frames go in as arrays or Float32Array and come back as Float32Array', () => {
  const fromArray = wm.normalize([0.5, -0.25, 0.1, 0], 4, false, 1);
  assert.ok(fromArray instanceof Float32Array);
  assert.deepEqual(Array.from(fromArray), [1, -0.5, Math.fround(0.2), 0]);
  const fromTyped = wm.normalize(new Float32Array([0.5, -0.25, 0.1, 0]), 2, true, 1);
  assert.deepEqual(Array.from(fromTyped), [1, -0.5, 1, 0]);
  assert.deepEqual(Array.from(wm.removeDc([1, 3], 2)), [-1, 1]);
});

test('failures throw an Error with the exact message, and the module keeps working', () => {
  assert.throws(() => wm.removeDc([1, 2, 3], 0), { message: 'frame size must be > 0' });
  assert.throws(() => wm.alignZeroCrossings([1, 2, 3], 2),
    { message: '3 samples is not a whole number of 2-sample frames' });
  assert.throws(() => wm.interpolateFrames([0, 1], [0, 1, 2], 3, true),
    { message: 'frames must share a length' });
  assert.throws(() => wm.blendFrames([0, 1, 2, 3], 2, [1], false), { message: 'need one weight per frame' });
  assert.throws(() => wm.basicShape('Noise', 64), { message: 'unknown shape: Noise' });
  assert.throws(() => wm.frameFromSpectrum([0, 1], [], 2 ** 31), Error);
  // Huge counts are refused with a sentence before anything is allocated.
  assert.throws(() => wm.interpolateFrames(new Float32Array(2048), new Float32Array(2048), 1e9, true),
    { message: 'too many frames: a result holds at most 67108864' });
  assert.throws(() => wm.interpolateFrames(new Float32Array(2048), new Float32Array(2048), 1e6, true),
    { message: 'too many samples: a result holds at most 67108864' });
  assert.throws(() => wm.interpolateFrames([0], [1], -1, true),
    { message: 'count must be a whole number of 0 or more' });
  assert.deepEqual(Array.from(wm.removeDc([2, 4], 2)), [-1, 1]);
});

test('spectra, shapes, morphs and numbers', () => {
  const square = wm.basicShape('Square', 2048);
  assert.equal(square.length, 2048);
  assert.equal(Math.max(...square.map(Math.abs)), 1);
  const m = wm.frameMagnitudes(square);
  assert.equal(m.length, 1024);
  assert.ok(m[2] < 1e-5 && m[3] > 0.1);
  const sine = wm.frameFromSpectrum([0, 1], [], 64);
  assert.ok(Math.abs(sine[16] - 1) < 1e-6);
  assert.ok(Math.abs(wm.framePhases(sine)[1] + Math.PI / 2) < 1e-5);
  const same = wm.with_phases(new Float32Array(16).fill(-0.25), [0, 0, 0, 0, 0, 0, 0, 0]);
  assert.ok(same.every((v) => Math.abs(v + 0.25) < 1e-6));
  assert.deepEqual(Array.from(wm.interpolateAt([0, 0], [1, -1], [0.5], false)), [0.5, -0.5]);
  assert.equal(wm.interpolateFrames([0], [1], 0, true).length, 0);
  assert.ok(Math.abs(wm.ease(0.5, 'in', 0.6) - 0.5 ** 2.8) < 1e-12);
  const lowered = wm.minimizePeak(wm.frameFromSpectrum(
    Float32Array.from({ length: 256 }, (_, k) => (k ? 1 / k : 0)), [], 512));
  assert.ok(lowered.frame instanceof Float32Array && lowered.gainDb > 0.5);
  assert.deepEqual(wm.randomizePhases(square, 7), wm.randomizePhases(square, 7));
  const grid = wm.morphGrid([0, 0, 0, 2, 2, 2], 2, 3, 1, 1, [true, false, true], false);
  assert.deepEqual(Array.from(grid), [0, 0, 1, 1, 2, 2]);
  const spread = wm.spread([0, 7], 1, [true, true], 8, false);
  assert.deepEqual(Array.from(spread.frames), [0, 1, 2, 3, 4, 5, 6, 7]);
  assert.deepEqual(spread.marks, [true, false, false, false, false, false, false, true]);
  assert.throws(() => wm.spread([0, 7], 1, [true, true], 0, false),
    { message: 'A table needs at least one frame.' });
  const placed = wm.place([0, 2, 4, 8], 1, [1, 1, 1, 1], 2, 2, 3, 3, false);
  assert.deepEqual(Array.from(placed.frames), [0, 1, 2, 2, 3.5, 5, 4, 6, 8]);
  assert.equal(placed.marks.filter(Boolean).length, 4);
});
