
// Keyframe morphing: two frames at positions, weighted blends, easing and grid fills.

/** `count` frames at positions k / (count + 1), back to back. */
export function interpolateFrames(a, b, count, spectral) {
  call('interpolateFrames', floatsIn(a), floatsIn(b), count, Boolean(spectral));
  return resultFloats();
}

/** One frame per position, back to back. */
export function interpolateAt(a, b, positions, spectral) {
  call('interpolateAt', floatsIn(a), floatsIn(b), floatsIn(positions), Boolean(spectral));
  return resultFloats();
}

/** One frame of frameSize samples blended from frames back to back, one weight per frame. */
export function blendFrames(frames, frameSize, weights, spectral) {
  call('blendFrames', floatsIn(frames), frameSize, floatsIn(weights), Boolean(spectral));
  return resultFloats();
}

/** A span's timing curve ("linear", "in", "out" or "s") at u, bent by amount (0 ... 1). */
export function ease(u, curve, amount) {
  call('ease', u, textIn(curve), amount);
  return resultNumber();
}

/**
 * Rebuilds a grid or volume from its keyframes (marks: one per frame, nonzero for a key):
 * the frames inside the keys' box that are not keys, or every frame that is not a key when
 * `whole`. Returns all frames, back to back.
 */
export function morphGrid(frames, frameSize, columns, rows, layers, marks, spectral, whole = false) {
  call('morphGrid', floatsIn(frames), frameSize, columns, rows, layers,
    floatsIn(Array.from(marks ?? [], (m) => (m ? 1 : 0))), Boolean(spectral), Boolean(whole));
  return resultFloats();
}
