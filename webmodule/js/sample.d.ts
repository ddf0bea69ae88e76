// Building frames from an audio sample.
export declare function detectPeriod(samples: Float32Array | number[], sampleRate: number, lowestHz: number,
  highestHz: number): number | null;
export declare function extractCycles(samples: Float32Array | number[], period: number, count: number,
  frameSize: number, align: boolean): Float32Array;
export declare function spectralSnapshots(samples: Float32Array | number[], sampleRate: number, count: number,
  frameSize: number, pitch: number, window: number, maxHarmonics: number): Float32Array;
export declare function sliceFixed(samples: Float32Array | number[], frameSize: number): Float32Array;
export declare function resampleTable(samples: Float32Array | number[], fromFrameSize: number,
  toFrameSize: number): Float32Array;
export declare function bandlimitFrame(frame: Float32Array | number[], highestHarmonic: number): Float32Array;
