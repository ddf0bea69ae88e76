
// Frame processing: frames back to back and their frame size in, a new buffer of the same length out.

/** Scales to a largest magnitude of `target`, over all samples or each frame on its own. */
export function normalize(samples, frameSize, perFrame, target) {
  call('normalize', floatsIn(samples), frameSize, Boolean(perFrame), target);
  return resultFloats();
}

/** Centres each frame on zero. */
export function removeDc(samples, frameSize) {
  call('removeDc', floatsIn(samples), frameSize);
  return resultFloats();
}

/** Rotates each frame to start at the rising zero crossing nearest its start. */
export function alignZeroCrossings(samples, frameSize) {
  call('alignZeroCrossings', floatsIn(samples), frameSize);
  return resultFloats();
}
