// Shaping attributes and building tables from a seed frame.
export declare function applyAttr(frame: Float32Array | number[], index: number, amount: number,
  seed?: number): Float32Array;
export declare function propagate(seed: Float32Array | number[], columns: number, rows: number, layers: number,
  xAttribute: number | null, xRange: number, yAttribute: number | null, yRange: number,
  zAttribute: number | null, zRange: number, centred: boolean, normalize: boolean,
  noiseSeed?: number): Float32Array;
