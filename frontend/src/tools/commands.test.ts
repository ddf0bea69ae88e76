import { describe, expect, it } from "vitest";
import { TableModel } from "../model/table";
import { COMMANDS, runCommand, targetPhrase } from "./commands";
import * as fallback from "./fallback";
import type { NumericTools } from "./webmodule";

const command = (id: string) => COMMANDS.find((c) => c.id === id)!;

/** Four frames of four samples: frame i holds i + 1, i + 2, −(i + 3), 0. */
function model(): TableModel {
  const m = new TableModel();
  m.load("T", [0, 1, 2, 3].map((i) => Float32Array.from([i + 1, i + 2, -(i + 3), 0])));
  return m;
}

/** Tools that record their calls and mark their result, to see what each command asks for. */
function recordingTools() {
  const calls: unknown[][] = [];
  const mark = (name: string) => (frame: Float32Array, ...rest: unknown[]) => {
    calls.push([name, frame.length, ...rest]); // the samples' length, then the arguments
    return new Float32Array(frame.length).fill(9);
  };
  const tools: NumericTools = {
    normalize: mark("normalize"),
    removeDc: mark("removeDc"),
    alignZeroCrossings: mark("alignZeroCrossings"),
    resampleTable: () => new Float32Array(),
  };
  return { tools, calls };
}

describe("processing commands", () => {
  it.each([
    ["invert", [-2, -3, 4, -0], []],
    ["reverse", [0, -4, 3, 2], []],
    ["clear", [0, 0, 0, 0], []],
    ["normalize", [9, 9, 9, 9], [["normalize", 4, 4, false, 1]]],
    ["removeDc", [9, 9, 9, 9], [["removeDc", 4, 4]]],
    ["align", [9, 9, 9, 9], [["alignZeroCrossings", 4, 4]]],
  ])("%s changes exactly the targets, one frame at a time, as one undoable edit", (id, frame1, expectedCalls) => {
    const m = model();
    const before = m.frames;
    m.select(1);
    m.selectWith(3, { ctrl: true });
    const { tools, calls } = recordingTools();
    expect(runCommand(m, command(id), tools)).toBeNull();
    expect([...m.frames[1]!]).toEqual(frame1);
    expect(m.frames[0]).toBe(before[0]);
    expect(m.frames[2]).toBe(before[2]);
    expect(m.frames[3]).not.toBe(before[3]);
    expect(before[1]).toEqual(Float32Array.from([2, 3, -4, 0])); // nothing changed in place
    expect(calls).toEqual([...expectedCalls, ...expectedCalls]);
    m.undo();
    expect(m.frames).toEqual(before);
    expect(m.canUndo).toBe(false);
  });

  it("gives the web module's failure text instead of throwing, and changes nothing", () => {
    const m = model();
    const before = m.frames;
    const { tools } = recordingTools();
    tools.removeDc = () => {
      throw new Error("frame size must be > 0");
    };
    expect(runCommand(m, command("removeDc"), tools)).toBe("frame size must be > 0");
    expect(m.frames).toBe(before);
    expect(m.canUndo).toBe(false);
  });

  it("names its targets in the tooltips", () => {
    const m = model();
    expect(COMMANDS.map((c) => c.tooltip(targetPhrase(m)))).toEqual([
      "Flip this frame upside down",
      "Play this frame backward (reverses the samples, not the frame order)",
      "Scale this frame to full level, each on its own",
      "Center this frame on zero",
      "Rotate this frame to start at a rising zero crossing",
      "Silence this frame",
    ]);
    m.selectAll();
    expect(targetPhrase(m)).toBe("these 4 frames");
  });
});

describe("script fallback of the web module's frame functions", () => {
  const N = 2048;
  const wave = (f: (i: number) => number, n = N) => Float32Array.from({ length: n }, (_, i) => f(i));
  const sine = wave((i) => Math.sin((2 * Math.PI * i) / N));
  // The sine a quarter cycle ahead, built from its samples so that index 3N/4 holds an exact 0.
  const cosine = wave((i) => sine[(i + N / 4) % N]!);

  it("normalize scales by the peak of the numbers and leaves near-silence alone", () => {
    expect([...fallback.normalize(Float32Array.from([0.5, -0.25]), 2, false, 1)]).toEqual([1, -0.5]);
    expect([...fallback.normalize(Float32Array.from([1e-9, -1e-9]), 2, false, 1)]).toEqual([1e-9, -1e-9].map(Math.fround));
    const withNaN = fallback.normalize(Float32Array.from([NaN, 0.25, -0.5]), 3, false, 1);
    expect([...withNaN]).toEqual([NaN, 0.5, -1]);
    expect([...fallback.normalize(Float32Array.from([0.5, 0.25, 0.1, 0.2]), 2, true, 1)]).toEqual([1, 0.5, 0.5, 1]);
  });

  it("removeDc centres each frame", () => {
    expect([...fallback.removeDc(new Float32Array(4).fill(0.25), 4)]).toEqual([0, 0, 0, 0]);
    const centred = fallback.removeDc(sine, N);
    expect(Math.max(...centred.map((v, i) => Math.abs(v - sine[i]!)))).toBeLessThan(1e-6);
  });

  it.each([
    ["a sine from phase 0", sine, 0],
    ["a cosine, whose rising crossing is at 3N/4", cosine, (3 * N) / 4],
    ["crossings at 100 and N − 100: the lower index", wave((i) => (i < 100 || i >= N - 100 ? -1 : 1)), 100],
    ["a frame never below zero", wave((i) => Math.abs(Math.sin(i))), 0],
  ])("alignZeroCrossings: %s rotates by %#", (_, frame, by) => {
    const out = fallback.alignZeroCrossings(frame, N);
    expect(out[0]).toBe(frame[by]);
    expect(out[N - 1]).toBe(frame[(by + N - 1) % N]);
  });

  it("checks its input like the module", () => {
    expect(() => fallback.removeDc(new Float32Array(4), 0)).toThrow("frame size must be > 0");
    expect(() => fallback.normalize(new Float32Array(5), 2, false, 1)).toThrow("5 samples is not a whole number of 2-sample frames");
  });

  it("resampleTable keeps the harmonics that fit", () => {
    const out = fallback.resampleTable(Float32Array.from([...sine, ...cosine]), N, 256);
    expect(out.length).toBe(512);
    for (let i = 0; i < 256; i++) expect(out[i]!).toBeCloseTo(Math.sin((2 * Math.PI * i) / 256), 4);
  });
});
