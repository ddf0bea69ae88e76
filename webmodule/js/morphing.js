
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

// Keyed results come as the frames followed by one 0 or 1 per frame.
function keyedResult(frameSize) {
  const all = resultFloats();
  const count = all.length / (frameSize + 1);
  return {
    frames: all.slice(0, count * frameSize),
    marks: Array.from(all.subarray(count * frameSize), (m) => m !== 0),
  };
}

/**
 * Spreads a strip's frames over `count` frames (its keyframes when two or more are marked, else
 * all frames), filling the gaps by interpolation. Returns {frames, marks}.
 */
export function spread(frames, frameSize, marks, count, spectral) {
  call('spread', floatsIn(frames), frameSize, floatsIn(Array.from(marks ?? [], (m) => (m ? 1 : 0))),
    count, Boolean(spectral));
  return keyedResult(frameSize);
}

/**
 * Places one layer of columns x rows frames on a newColumns x newRows grid: marked frames move
 * to their scaled cells, every other cell is rebuilt from them. Returns {frames, marks}.
 */
export function place(frames, frameSize, marks, columns, rows, newColumns, newRows, spectral) {
  call('place', floatsIn(frames), frameSize, floatsIn(Array.from(marks ?? [], (m) => (m ? 1 : 0))),
    columns, rows, newColumns, newRows, Boolean(spectral));
  return keyedResult(frameSize);
}
