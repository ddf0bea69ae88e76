// The table the page shows before the plug-in sends its own: 64 frames of 2048 samples moving
// from sine through triangle, saw and square to a pulse, the shapes as keyframes and
// crossfades between them.

import type { Frame } from "./table";

const shapes: ((phase: number) => number)[] = [
  (p) => Math.sin(2 * Math.PI * p),
  (p) => (p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4),
  (p) => (p < 0.5 ? 2 * p : 2 * p - 2),
  (p) => (p < 0.5 ? 1 : -1),
  (p) => (p < 0.25 ? 1 : -1 / 3),
];

export function startFrames(count = 64, frameSize = 2048): { frames: Frame[]; keys: boolean[] } {
  const last = shapes.length - 1;
  // Keyframes at round(r × (count − 1) ÷ 4), halves up.
  const at = shapes.map((_, r) => Math.floor((r * (count - 1)) / last + 0.5));
  const frames: Frame[] = [];
  for (let i = 0; i < count; i++) {
    let r = 0;
    while (r < last - 1 && i >= at[r + 1]!) r++;
    const t = (i - at[r]!) / Math.max(1, at[r + 1]! - at[r]!);
    const frame = new Float32Array(frameSize);
    for (let s = 0; s < frameSize; s++) {
      const p = s / frameSize;
      frame[s] = (1 - t) * shapes[r]!(p) + t * shapes[r + 1]!(p);
    }
    frames.push(frame);
  }
  return { frames, keys: frames.map((_, i) => at.includes(i)) };
}
