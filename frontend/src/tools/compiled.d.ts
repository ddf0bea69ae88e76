// The web module as the page imports it (the build resolves the name to the real module).
declare module "quillory-webmodule" {
  export const ready: Promise<unknown>;
  export function normalize(samples: Float32Array, frameSize: number, perFrame: boolean, target: number): Float32Array;
  export function removeDc(samples: Float32Array, frameSize: number): Float32Array;
  export function alignZeroCrossings(samples: Float32Array, frameSize: number): Float32Array;
  export function resampleTable(samples: Float32Array, from: number, to: number): Float32Array;
}
