// Picture lines to frames.
export interface ImageAxis {
  role: 'image' | 'contrast' | 'brightness' | 'smoothing';
  steps: number;
}
export interface ImageSettings {
  frameSize?: number;   // default 2048
  contrast?: number;    // 0.25 .. 4, default 1
  brightness?: number;  // -0.5 .. 0.5, default 0
  gamma?: number;       // 0.3 .. 3, default 1
  smoothing?: number;   // 0 .. 1, default 0.35
  loop?: 'raw' | 'crossfade' | 'mirror';  // default crossfade
  invert?: boolean;
  flip?: boolean;
  normalize?: boolean;  // default true
  sweepDepth?: number;  // 0 .. 1, default 0.6
  axes?: ImageAxis[];   // first axis fastest
}
export declare function imageReadSize(settings: ImageSettings): { width: number; lines: number };
export declare function imageFrames(luma: Float32Array | number[], settings: ImageSettings): Float32Array;
