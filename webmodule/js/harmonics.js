
// Harmonics: levels and phases of a frame, frames built from them, basic shapes and phase tools.

/** floor(N / 2) magnitudes (amplitudes), bin 0 the constant part. */
export function frameMagnitudes(frame) {
  call('frameMagnitudes', floatsIn(frame));
  return resultFloats();
}

/** floor(N / 2) phases in radians (-pi/2 is sine phase). */
export function framePhases(frame) {
  call('framePhases', floatsIn(frame));
  return resultFloats();
}

/** A frame of n samples from magnitudes and phases (a missing phase is sine phase). */
export function frameFromSpectrum(magnitudes, phases, n) {
  call('frameFromSpectrum', floatsIn(magnitudes), floatsIn(phases), n);
  return resultFloats();
}

/** The frame with its levels and new phases; its constant part keeps its sign. */
export function with_phases(frame, phases) {
  call('with_phases', floatsIn(frame), floatsIn(phases));
  return resultFloats();
}

/** "Sine", "Triangle", "Saw", "Square" or "Pulse" at n samples, peak exactly 1. */
export function basicShape(name, n) {
  call('basicShape', textIn(name), n);
  return resultFloats();
}

/** Align: every harmonic in cosine phase. */
export function alignPhases(frame) {
  call('alignPhases', floatsIn(frame));
  return resultFloats();
}

/** Randomize: phases from the xorshift generator for `seed` (an unsigned 32-bit number). */
export function randomizePhases(frame, seed) {
  call('randomizePhases', floatsIn(frame), seed >>> 0);
  return resultFloats();
}

/** Match phases: the frame with the phases of `reference`. */
export function matchPhases(frame, reference) {
  call('matchPhases', floatsIn(frame), floatsIn(reference));
  return resultFloats();
}

/** Minimize peak: {frame, gainDb}; gainDb is 0 when the frame is left as it was. */
export function minimizePeak(frame) {
  call('minimizePeak', floatsIn(frame));
  const result = resultFloats();
  return { frame: result, gainDb: resultNumber() };
}
