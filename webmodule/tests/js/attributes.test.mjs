// Shaping attributes and propagate, through the web module.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { wm, harmonic, additive, maxAbs } from './load.mjs';

test('applyAttr: unknown indices fail, amount 0 copies, defining properties hold', () => {
  const square = additive(2048, true);
  for (const index of [16, 99, -1]) assert.throws(() => wm.applyAttr(square, index, 0.5), { message: 'unknown attribute' });
  for (let i = 0; i < 16; i++) assert.deepEqual(wm.applyAttr(square, i, 0), square);
  assert.ok(maxAbs(wm.applyAttr(square, 2, 1)) < 1e-5, 'Odd / even 1 silences a square');
  const saw = additive(2048, false);
  const comb = wm.applyAttr(saw, 15, 1);
  assert.ok(harmonic(comb, 6) < 1e-5 && Math.abs(harmonic(comb, 3) - 1 / 3) < 1e-4, 'Comb 1 takes every 6th');
  const ramp = Float32Array.from({ length: 2048 }, (_, i) => i / 2048);
  const held = wm.applyAttr(ramp, 8, -1);
  assert.equal(held[511], 0);
  assert.equal(held[512], ramp[512]);
});

test('applyAttr noise is seeded, the same on every call, and takes the frame peak', () => {
  const frame = Float32Array.from({ length: 256 }, (_, i) => 0.5 * Math.sin((2 * Math.PI * i) / 256));
  const a = wm.applyAttr(frame, 9, 1);
  assert.deepEqual(a, wm.applyAttr(frame, 9, 1, 0));
  assert.notDeepEqual(a, wm.applyAttr(frame, 9, 1, 1));
  assert.ok(Math.abs(maxAbs(a) - 0.5) < 1e-6);
  // Seed 1's first values, scaled to the 0.001 floor of a silent frame's peak.
  const noise = wm.applyAttr([0, 0, 0], 9, 1, 1);
  [0.745389461517334, 0.011672139167785645, 0.030507445335388184].forEach((v, i) =>
    assert.ok(Math.abs(noise[i] - (0.001 * v) / 0.745389461517334) < 1e-9, `noise ${i}`));
});

test('propagate builds layer by row by column and refuses what it cannot build', () => {
  const square = additive(256, true);
  const frames = wm.propagate(square, 3, 2, 1, 0, 1, 2, 1, null, 0, true, false, 0);
  assert.equal(frames.length, 6 * 256);
  assert.ok(maxAbs(frames.subarray(3 * 256)) < 1e-5);
  assert.deepEqual(wm.propagate(square, 1, 1, 1, 4, 0.8, 0, 0.8, 5, 0.9, true, false, 1), square);
  const empty = 'seed, columns, rows and layers must be non-empty';
  assert.throws(() => wm.propagate([], 1, 1, 1, -1, 0, -1, 0, -1, 0, false, false, 0), { message: empty });
  assert.throws(() => wm.propagate(square, 0, 1, 1, -1, 0, -1, 0, -1, 0, false, false, 0), { message: empty });
  assert.throws(() => wm.propagate(new Float32Array(2048), 2048, 2048, 64, 0, 1, 1, 1, 2, 1, true, true, 0),
    { message: 'frame count 268435456 is more than the 65536 one request can make' });
});
