// The page's web module: numeric wavetable tools compiled from C++ to WebAssembly.

/** Resolves once the module is loaded; every function needs it. */
export declare const ready: Promise<void>;

/** A list of numbers: an array or a Float32Array. */
export type Numbers = ArrayLike<number>;
