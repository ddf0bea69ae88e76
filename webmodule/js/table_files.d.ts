// Files opened in the page, and morphing tables into a volume.
export interface DecodedWav {
  samples: Float32Array;
  sampleRate: number;
  frameSizeHint: number | null;
  grid: { frameSize: number; columns: number; rows: number; layers: number } | null;
}
export declare function decodeWav(bytes: Uint8Array | ArrayBuffer): DecodedWav;
export declare function decodeSurge(bytes: Uint8Array | ArrayBuffer): { samples: Float32Array; frameSize: number };
export declare function sphereWaves(samples: Float32Array | number[]): Float32Array | null;
export interface MorphTable {
  frames: Float32Array | Float32Array[];
  frameSize?: number;  // needed when frames is one array
  columns: number;
  rows: number;
}
export type TableMorphStyle = 'spectral' | 'crossfade';
export declare function fitTable(table: MorphTable, columns: number, rows: number, frameSize: number,
  style: TableMorphStyle): Float32Array;
export declare function morphLayers(sources: (Float32Array | Float32Array[])[], layers: number, style: TableMorphStyle,
  frameSize: number): { frames: Float32Array; marks: boolean[] };
