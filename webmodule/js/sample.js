// Building frames from an audio sample.

// The period in samples (fractional) of the middle of the sound, or null.
export function detectPeriod(samples, sampleRate, lowestHz, highestHz) {
  call('detectPeriod', floatsIn(samples), sampleRate, lowestHz, highestHz);
  const period = resultNumber();
  return Number.isNaN(period) ? null : period;
}

export function extractCycles(samples, period, count, frameSize, align) {
  call('extractCycles', floatsIn(samples), period, count, frameSize, align ? 1 : 0);
  return resultFloats();
}

export function spectralSnapshots(samples, sampleRate, count, frameSize, pitch, window, maxHarmonics) {
  call('spectralSnapshots', floatsIn(samples), sampleRate, count, frameSize, pitch, window, maxHarmonics);
  return resultFloats();
}

export function sliceFixed(samples, frameSize) {
  call('sliceFixed', floatsIn(samples), frameSize);
  return resultFloats();
}

export function resampleTable(samples, fromFrameSize, toFrameSize) {
  call('resampleTable', floatsIn(samples), fromFrameSize, toFrameSize);
  return resultFloats();
}

export function bandlimitFrame(frame, highestHarmonic) {
  call('bandlimitFrame', floatsIn(frame), highestHarmonic);
  return resultFloats();
}
