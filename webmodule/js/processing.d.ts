
export declare function normalize(samples: Numbers, frameSize: number, perFrame: boolean, target: number): Float32Array;
export declare function removeDc(samples: Numbers, frameSize: number): Float32Array;
export declare function alignZeroCrossings(samples: Numbers, frameSize: number): Float32Array;
