
export declare function frameMagnitudes(frame: Numbers): Float32Array;
export declare function framePhases(frame: Numbers): Float32Array;
export declare function frameFromSpectrum(magnitudes: Numbers, phases: Numbers, n: number): Float32Array;
export declare function with_phases(frame: Numbers, phases: Numbers): Float32Array;
export declare function basicShape(name: 'Sine' | 'Triangle' | 'Saw' | 'Square' | 'Pulse', n: number): Float32Array;
export declare function alignPhases(frame: Numbers): Float32Array;
export declare function randomizePhases(frame: Numbers, seed: number): Float32Array;
export declare function matchPhases(frame: Numbers, reference: Numbers): Float32Array;
export declare function minimizePeak(frame: Numbers): { frame: Float32Array; gainDb: number };
