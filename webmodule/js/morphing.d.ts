
export declare function interpolateFrames(a: Numbers, b: Numbers, count: number, spectral: boolean): Float32Array;
export declare function interpolateAt(a: Numbers, b: Numbers, positions: Numbers, spectral: boolean): Float32Array;
export declare function blendFrames(frames: Numbers, frameSize: number, weights: Numbers, spectral: boolean): Float32Array;
export declare function ease(u: number, curve: 'linear' | 'in' | 'out' | 's', amount: number): number;
export declare function morphGrid(frames: Numbers, frameSize: number, columns: number, rows: number, layers: number,
  marks: ArrayLike<boolean | number>, spectral: boolean, whole?: boolean): Float32Array;
export declare function spread(frames: Numbers, frameSize: number, marks: ArrayLike<boolean | number>,
  count: number, spectral: boolean): { frames: Float32Array; marks: boolean[] };
export declare function place(frames: Numbers, frameSize: number, marks: ArrayLike<boolean | number>,
  columns: number, rows: number, newColumns: number, newRows: number, spectral: boolean):
  { frames: Float32Array; marks: boolean[] };
