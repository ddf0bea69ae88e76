// A small script version of the web module's frame functions, used where the compiled module is
// not built in: the unit tests and the development server. Same arguments, results and failure
// texts as the module.

function check(samples: Float32Array, frameSize: number): void {
  if (!(frameSize > 0)) throw new Error("frame size must be > 0");
  if (samples.length % frameSize !== 0) {
    throw new Error(`${samples.length} samples is not a whole number of ${frameSize}-sample frames`);
  }
}

const f32 = Math.fround;

// Builds without the web module still carry a module file beside the script (an empty module),
// fetched and compiled as the real one is, so that the page's assets keep the same shape.
const placeholder = new URL("./tools.wasm", import.meta.url);
export const ready: Promise<void> =
  typeof window === "undefined"
    ? Promise.resolve()
    : WebAssembly.instantiateStreaming(fetch(placeholder)).then(() => undefined);

export function normalize(samples: Float32Array, frameSize: number, perFrame: boolean, target: number): Float32Array {
  check(samples, frameSize);
  const out = samples.slice();
  const span = perFrame ? frameSize : samples.length;
  for (let at = 0; at < samples.length; at += span) {
    let peak = 0;
    for (let i = at; i < at + span; i++) {
      const v = Math.abs(samples[i]!);
      if (v > peak) peak = v;
    }
    if (!(peak > 1e-9)) continue;
    const g = f32(f32(target) / f32(peak));
    for (let i = at; i < at + span; i++) out[i] = samples[i]! * g;
  }
  return out;
}

export function removeDc(samples: Float32Array, frameSize: number): Float32Array {
  check(samples, frameSize);
  const out = samples.slice();
  for (let at = 0; at < samples.length; at += frameSize) {
    let sum = -0;
    for (let i = at; i < at + frameSize; i++) sum = f32(sum + samples[i]!);
    const mean = f32(sum / f32(frameSize));
    for (let i = at; i < at + frameSize; i++) out[i] = samples[i]! - mean;
  }
  return out;
}

export function alignZeroCrossings(samples: Float32Array, frameSize: number): Float32Array {
  check(samples, frameSize);
  const out = samples.slice();
  const n = frameSize;
  for (let at = 0; at < samples.length; at += n) {
    let best = -1;
    let bestDistance = Infinity;
    for (let i = 0; i < n; i++) {
      const before = samples[at + (i === 0 ? n - 1 : i - 1)]!;
      if (before < 0 && samples[at + i]! >= 0 && Math.min(i, n - i) < bestDistance) {
        best = i;
        bestDistance = Math.min(i, n - i);
      }
    }
    if (best <= 0) continue;
    for (let k = 0; k < n; k++) out[at + k] = samples[at + ((k + best) % n)]!;
  }
  return out;
}

/** Each frame's harmonics below half the shorter length, carried to the new length. */
export function resampleTable(samples: Float32Array, from: number, to: number): Float32Array {
  check(samples, from);
  const frames = samples.length / from;
  const out = new Float32Array(frames * to);
  const harmonics = Math.ceil(Math.min(from, to) / 2);
  const re = new Float64Array(harmonics);
  const im = new Float64Array(harmonics);
  for (let f = 0; f < frames; f++) {
    const x = samples.subarray(f * from, (f + 1) * from);
    if (from === to) {
      out.set(x, f * to);
      continue;
    }
    for (let k = 0; k < harmonics; k++) {
      let r = 0;
      let i = 0;
      for (let n = 0; n < from; n++) {
        const a = (-2 * Math.PI * k * n) / from;
        r += x[n]! * Math.cos(a);
        i += x[n]! * Math.sin(a);
      }
      re[k] = r;
      im[k] = i;
    }
    for (let n = 0; n < to; n++) {
      let v = re[0]!;
      for (let k = 1; k < harmonics; k++) {
        const a = (2 * Math.PI * k * n) / to;
        v += 2 * (re[k]! * Math.cos(a) - im[k]! * Math.sin(a));
      }
      out[f * to + n] = v / from;
    }
  }
  return out;
}
