// Loads the built web module named by QUILLORY_WEBMODULE (set by CTest), else the release build's copy.
import { pathToFileURL } from 'node:url';

const where = process.env.QUILLORY_WEBMODULE
  ? pathToFileURL(process.env.QUILLORY_WEBMODULE).href
  : new URL('../../../build/release/webmodule/webmodule.mjs', import.meta.url).href;

export const wm = await import(where);
await wm.ready;

// Amplitude of harmonic k of a frame (a plain DFT in double precision).
export function harmonic(x, k) {
  let re = 0, im = 0;
  for (let i = 0; i < x.length; i++) {
    re += x[i] * Math.cos((2 * Math.PI * k * i) / x.length);
    im -= x[i] * Math.sin((2 * Math.PI * k * i) / x.length);
  }
  return ((k === 0 ? 1 : 2) * Math.hypot(re, im)) / x.length;
}

export function saw(hz, rate, n) {
  const x = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const p = (i * hz) / rate;
    x[i] = 2 * (p - Math.floor(p)) - 1;
  }
  return x;
}

// One cycle of n samples with harmonics 1/k: every k, or the odd ones only.
export function additive(n, oddOnly) {
  const x = new Float32Array(n);
  for (let k = 1; k < n / 2; k++) {
    if (oddOnly && k % 2 === 0) continue;
    for (let i = 0; i < n; i++) x[i] += Math.sin((2 * Math.PI * k * i) / n) / k;
  }
  return x;
}

export const maxAbs = (x) => x.reduce((m, v) => Math.max(m, Math.abs(v)), 0);

// FNV-1a over the float bytes: one number that changes with any bit of the result.
export function digest(floats) {
  const bytes = new Uint8Array(floats.buffer, floats.byteOffset, floats.byteLength);
  let h = 0x811c9dc5;
  for (const b of bytes) h = Math.imul(h ^ b, 0x01000193) >>> 0;
  return h;
}
