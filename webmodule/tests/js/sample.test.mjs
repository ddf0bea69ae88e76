// Building frames from audio, through the web module.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { wm, harmonic, saw, maxAbs } from './load.mjs';

test('detectPeriod finds a 110 Hz saw and nothing in silence', () => {
  const period = wm.detectPeriod(saw(110, 44100, 4 * 44100), 44100, 20, 2000);
  assert.ok(Math.abs(period - 44100 / 110) < 0.1, `period ${period}`);
  assert.equal(wm.detectPeriod(new Float32Array(4 * 44100), 44100, 20, 2000), null);
  assert.equal(wm.detectPeriod(saw(110, 44100, 44100), 0, 20, 2000), null);
  assert.equal(wm.detectPeriod([], 44100, 20, 2000), null);
});

test('extractCycles reads cycles and refuses bad arguments with their messages', () => {
  const ramp = Float32Array.from({ length: 1000 }, (_, i) => i);
  const frames = wm.extractCycles(ramp, 100, 3, 10, false);
  assert.ok(frames instanceof Float32Array);
  assert.deepEqual([frames[0], frames[10], frames[20]], [1, 449, 897]);
  for (const [period, count, size] of [[1.5, 1, 64], [NaN, 1, 64], [100, 0, 64], [100, 1, 0], [100, -3, 64]]) {
    assert.throws(() => wm.extractCycles(ramp, period, count, size, true),
      { message: 'period, frame count and frame size must be positive' });
  }
  assert.throws(() => wm.extractCycles(ramp.subarray(0, 103), 100, 1, 64, true),
    { message: 'audio is shorter than one cycle' });
});

test('spectralSnapshots rebuilds harmonics up to the limit and checks its window', () => {
  const frames = wm.spectralSnapshots(saw(110, 44100, 44100), 44100, 1, 2048, 110, 4096, 256);
  assert.equal(frames.length, 2048);
  assert.ok(harmonic(frames, 200) > 1e-3);
  assert.ok(harmonic(frames, 201) < 1e-5);
  assert.throws(() => wm.spectralSnapshots(new Float32Array(4000), 44100, 1, 2048, 110, 3000, 256),
    { message: 'audio is shorter than the 4096-sample window' });
  assert.throws(() => wm.spectralSnapshots(new Float32Array(8192), 44100, 1, 3, 110, 4096, 256),
    { message: 'frame count, frame size, pitch and window must be positive' });
});

test('sliceFixed, resampleTable and bandlimitFrame', () => {
  assert.equal(wm.sliceFixed(new Float32Array(10000), 2048).length, 8192);
  assert.throws(() => wm.sliceFixed(new Float32Array(100), 2048), { message: 'audio is shorter than one 2048-sample frame' });
  assert.throws(() => wm.sliceFixed(new Float32Array(100), 0), { message: 'frame size must be > 0' });
  assert.throws(() => wm.resampleTable(new Float32Array(16), 5, 8),
    { message: '16 samples is not a whole number of 5-sample frames' });
  const sine = Float32Array.from({ length: 8 }, (_, i) => Math.sin((2 * Math.PI * i) / 8));
  const grown = wm.resampleTable([...sine, ...sine], 8, 16);
  assert.equal(grown.length, 32);
  assert.ok(Math.abs(grown[4] - 1) < 1e-5);
  const limited = wm.bandlimitFrame(saw(1, 256, 256), 1);
  assert.ok(harmonic(limited, 2) < 1e-5 && harmonic(limited, 1) > 0.5);
  assert.equal(maxAbs(wm.bandlimitFrame([], 3)), 0);
});
