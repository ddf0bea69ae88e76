// Picture lines to frames, through the web module.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { wm } from './load.mjs';

test('imageFrames reads lines from the bottom up and sweeps its axes', () => {
  const settings = { frameSize: 4, smoothing: 0, loop: 'raw', normalize: false, axes: [{ role: 'image', steps: 8 }] };
  assert.deepEqual(wm.imageReadSize(settings), { width: 4, lines: 8 });
  const luma = new Float32Array(8 * 4);
  luma.fill(1, 0, 4);  // the top line is white
  const frames = wm.imageFrames(luma, settings);
  assert.equal(frames.length, 32);
  assert.equal(frames[0], -1);
  assert.equal(frames[31], 1);
  assert.equal(wm.imageFrames(luma, { ...settings, flip: true })[0], 1);
  assert.throws(() => wm.imageFrames(luma.subarray(1), settings), { message: 'The image is still being read.' });
  assert.throws(() => wm.imageFrames(luma, { ...settings,
    axes: [{ role: 'image', steps: 16 }, { role: 'contrast', steps: 16 }, { role: 'brightness', steps: 8 }] }),
  { message: 'The image is still being read.' });
  assert.throws(() => wm.imageFrames(new Float32Array(16 * 4), { ...settings,
    axes: [{ role: 'image', steps: 16 }, { role: 'contrast', steps: 16 }, { role: 'brightness', steps: 8 }] }),
  { message: 'That makes 2048 frames; use fewer steps (at most 1024).' });
});

test('imageFrames mirror gives symmetric frames', () => {
  const frames = wm.imageFrames([0, 0.2, 0.4, 0.6, 0.8, 1, 0.3, 0.1], { frameSize: 16, loop: 'mirror', smoothing: 0, normalize: false });
  for (let k = 0; k < 16; k++) assert.equal(frames[k], frames[15 - k]);
});
