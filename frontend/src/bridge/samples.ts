// Sample text: single-precision samples carried as standard base64 of their little-endian bytes.
// The bytes are taken as they lie in memory (every machine the page runs on is little-endian).

/** Bytes turned into characters per call, so that no argument list grows with the table. */
const CHUNK_BYTES = 32768;

export function encodeSamples(samples: Float32Array): string {
  const bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
  let binary = "";
  for (let at = 0; at < bytes.length; at += CHUNK_BYTES) {
    // apply takes the typed array as it is; spreading it first is several times slower.
    binary += String.fromCharCode.apply(null, bytes.subarray(at, at + CHUNK_BYTES) as unknown as number[]);
  }
  return btoa(binary);
}

/**
 * Decodes sample text. One to three bytes past the last whole sample are dropped, as the plug-in
 * does, rather than failing the view. Throws on text that is not base64.
 */
export function decodeSamples(text: string): Float32Array {
  const binary = atob(text);
  const count = Math.floor(binary.length / 4);
  const bytes = new Uint8Array(count * 4);
  for (let i = 0; i < bytes.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Float32Array(bytes.buffer);
}

/** Base64 of arbitrary file bytes (a "picked" file's "data") back to bytes. */
export function decodeBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < bytes.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
