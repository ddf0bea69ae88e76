import { describe, expect, it } from "vitest";
import { decodeBytes, decodeSamples, encodeSamples } from "./samples";

describe("sample text", () => {
  it("is base64 of the little-endian bytes", () => {
    expect(encodeSamples(new Float32Array([1]))).toBe("AACAPw==");
    expect(Array.from(decodeSamples("AACAPw=="))).toEqual([1]);
    expect(encodeSamples(new Float32Array(0))).toBe("");
    expect(decodeSamples("").length).toBe(0);
  });

  it("round-trips a table larger than one encoding chunk, from a view into a larger buffer", () => {
    const whole = new Float32Array(3 * 2048 + 7);
    for (let i = 0; i < whole.length; i++) whole[i] = Math.sin(i * 0.37) * 1e3 + i / 7;
    whole[5] = -0;
    whole[6] = Number.NaN;
    const view = whole.subarray(3, 3 + 3 * 2048);
    const back = decodeSamples(encodeSamples(view));
    expect(back).toEqual(view);
    expect(Object.is(back[2], -0)).toBe(true);
  });

  it("drops the bytes past the last whole sample", () => {
    // 9 bytes: two samples (1.0, 2.0) and one stray byte.
    const text = btoa(String.fromCharCode(0, 0, 0x80, 0x3f, 0, 0, 0, 0x40, 0x11));
    expect(Array.from(decodeSamples(text))).toEqual([1, 2]);
    expect(Array.from(decodeBytes(text))).toHaveLength(9);
  });
});
