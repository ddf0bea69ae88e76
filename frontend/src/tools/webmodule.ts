// The page's numeric tools: the compiled web module, loaded once. The build points the module
// name at the module built with the plug-in (or, without one, at the script fallback).

import * as compiled from "quillory-webmodule";

export interface NumericTools {
  normalize(samples: Float32Array, frameSize: number, perFrame: boolean, target: number): Float32Array;
  removeDc(samples: Float32Array, frameSize: number): Float32Array;
  alignZeroCrossings(samples: Float32Array, frameSize: number): Float32Array;
  resampleTable(samples: Float32Array, from: number, to: number): Float32Array;
}

let loading: Promise<NumericTools> | undefined;
let loaded: NumericTools | undefined;

/** The tools once the module is ready; the first call starts loading it. */
export function numericTools(): Promise<NumericTools> {
  loading ??= compiled.ready.then(() => {
    loaded = compiled as NumericTools;
    return loaded;
  });
  return loading;
}

/** The tools if the module is ready already, so that a command runs in the same task. */
export function readyTools(): NumericTools | undefined {
  return loaded;
}
