// Frames reduced to a few points for drawing. A 256 × 2048 table is half a million samples; the
// views draw from at most REDUCED_POINTS points a frame. Frames never change in place, so each
// reduction is kept with its frame and an edit recomputes only the frames it replaced.

export const REDUCED_POINTS = 128;

const cache = new WeakMap<Float32Array, Float32Array>();

/**
 * The frame as REDUCED_POINTS + 1 points around one cycle (the last repeats the first). Each
 * point is the sample of largest magnitude in its stretch, so narrow peaks stay visible.
 */
export function reduced(frame: Float32Array): Float32Array {
  let points = cache.get(frame);
  if (points) return points;
  const n = frame.length;
  const count = Math.min(REDUCED_POINTS, n);
  points = new Float32Array(count + 1);
  for (let p = 0; p < count; p++) {
    const from = Math.floor((p * n) / count);
    const to = Math.max(from + 1, Math.floor(((p + 1) * n) / count));
    let best = frame[from] ?? 0;
    for (let i = from + 1; i < to; i++) {
      const v = frame[i]!;
      if (Math.abs(v) > Math.abs(best)) best = v;
    }
    points[p] = Number.isFinite(best) ? Math.max(-1, Math.min(1, best)) : 0;
  }
  points[count] = points[0]!;
  cache.set(frame, points);
  return points;
}
