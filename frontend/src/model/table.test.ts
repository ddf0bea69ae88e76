import { describe, expect, it } from "vitest";
import { type Frame, TableModel } from "./table";

/** A frame of n samples all equal to value: easy to tell apart. */
const frame = (value: number, n = 4): Frame => new Float32Array(n).fill(value);
const frames = (count: number, n = 4): Frame[] => Array.from({ length: count }, (_, i) => frame(i, n));
const values = (m: TableModel) => m.frames.map((f) => f[0]);

function loaded(count: number, rows = 1, layers = 1, n = 4): TableModel {
  const m = new TableModel();
  m.load("T", frames(count, n), undefined, rows, layers);
  return m;
}

describe("history", () => {
  it("keeps the last 100 of 101 edits", () => {
    const m = loaded(2);
    for (let i = 1; i <= 101; i++) m.setFrame(0, frame(100 + i));
    expect(m.undoList).toHaveLength(100);
    while (m.canUndo) m.undo();
    // The first edit (100 + 1 over the loaded 0) can no longer be undone.
    expect(values(m)).toEqual([101, 1]);
    expect(m.redoList).toHaveLength(100);
    m.redo();
    expect(values(m)).toEqual([102, 1]);
  });

  it("empties redo on a new edit; undo and redo leave dirty alone", () => {
    const m = loaded(3);
    m.setFrame(1, frame(9));
    expect(m.dirty).toBe(true);
    m.undo();
    expect(values(m)).toEqual([0, 1, 2]);
    expect(m.canRedo).toBe(true);
    expect(m.dirty).toBe(true);
    m.setFrame(2, frame(7));
    expect(m.canRedo).toBe(false);
    expect(m.canUndo).toBe(true);
  });

  it("turns a live edit into one step, and discard into none", () => {
    const m = loaded(3);
    m.begin();
    m.setFrameLive(0, frame(5));
    m.begin(); // a second begin keeps the first snapshot
    m.setFramesLive([[1, frame(6)], [2, frame(7)]]);
    expect(m.canUndo).toBe(false);
    m.end();
    expect(m.undoList).toHaveLength(1);
    m.undo();
    expect(values(m)).toEqual([0, 1, 2]);

    m.begin();
    m.setFrameLive(0, frame(8));
    m.discard();
    m.end();
    expect(m.undoList).toHaveLength(0);
    expect(values(m)).toEqual([8, 1, 2]);
  });

  it("never changes a frame in place and shares unchanged frames between snapshots", () => {
    const m = loaded(4);
    const before = m.frames;
    const kept = before.map((f) => f.slice());
    m.transformFrame((f) => f.map((v) => v * -1));
    m.setFrame(2, frame(42));
    expect(before.map((f) => Array.from(f))).toEqual(kept.map((f) => Array.from(f)));
    const [first, second] = m.undoList;
    expect(second!.frames[1]).toBe(m.frames[1]); // only the selected frame 0 was transformed
    expect(first!.frames[3]).toBe(m.frames[3]);
    expect(second!.frames[2]).not.toBe(m.frames[2]);
  });

  it("captures and restores the whole model with its history", () => {
    const m = loaded(3);
    m.setFrame(0, frame(9));
    m.selectWith(2, { shift: true });
    const saved = m.capture();
    m.load("Other", frames(5));
    m.restore(saved);
    expect(m.name).toBe("T");
    expect(values(m)).toEqual([9, 1, 2]);
    expect([...m.selection]).toEqual([0, 1, 2]);
    m.undo();
    expect(values(m)).toEqual([0, 1, 2]);
  });
});

describe("apply and load", () => {
  it("refuses frames that don't fill the shape, changing nothing", () => {
    const m = loaded(8);
    const version = m.version.value;
    expect(m.apply(frames(10), { rows: 4 })).toBe("10 frames don't fill 4 rows × 1 layers");
    expect(m.frames).toHaveLength(8);
    expect(m.rows).toBe(1);
    expect(m.canUndo).toBe(false);
    expect(m.version.value).toBe(version);
    expect(m.apply([])).toBeNull();
    expect(m.canUndo).toBe(false);
  });

  it("carries marks by index, empties the selection when the count changes, limits selected", () => {
    const m = loaded(4);
    m.toggleKey(1);
    m.toggleKey(3);
    m.select(3);
    m.selectWith(2, { ctrl: true });
    m.apply(frames(4, 8));
    expect(m.selection.size).toBe(2);
    expect(m.frameSize).toBe(8);
    m.apply(frames(2));
    expect(m.keys).toEqual([false, true]);
    expect(m.selection.size).toBe(0);
    expect(m.selected).toBe(1);
    m.apply(frames(3));
    expect(m.keys).toEqual([false, true, false]);
  });

  it("falls back to one layer when the frames don't fill rows × layers", () => {
    const m = loaded(24, 4, 4);
    expect([m.columns, m.rows, m.layers]).toEqual([6, 4, 1]);
    expect(m.canUndo || m.dirty || m.fresh).toBe(false);
    // Neither the layers nor the rows fit: a strip, so the columns stay whole.
    const odd = loaded(10, 4, 1);
    expect([odd.columns, odd.rows, odd.layers]).toEqual([10, 1, 1]);
  });
});

describe("selection", () => {
  it.each([
    { name: "plain click", start: 2, click: 5, mods: {}, selected: 5, selection: [] },
    { name: "shift range", start: 2, click: 5, mods: { shift: true }, selected: 2, selection: [2, 3, 4, 5] },
    { name: "shift backwards", start: 5, click: 2, mods: { shift: true }, selected: 5, selection: [2, 3, 4, 5] },
    { name: "command adds", start: 2, click: 5, mods: { meta: true }, selected: 2, selection: [2, 5] },
    { name: "command on the selected frame keeps it", start: 3, click: 3, mods: { meta: true }, selected: 3, selection: [3] },
    { name: "control toggles off", start: 2, click: 5, mods: { ctrl: true }, twice: true, selected: 2, selection: [2] },
  ])("selectWith: $name", ({ start, click, mods, twice, selected, selection }) => {
    const m = loaded(8);
    m.select(start);
    m.selectWith(click, mods);
    if (twice) m.selectWith(click, mods);
    expect(m.selected).toBe(selected);
    expect([...m.selection].sort((a, b) => a - b)).toEqual(selection);
  });

  // A 3 × 2 × 2 volume: layer 0 holds 0..5 (rows 0..2 and 3..5), layer 1 holds 6..11.
  it.each([
    { name: "row", sel: 7, kind: "row", n: 0, mods: {}, selected: 7, selection: [6, 7, 8] },
    { name: "row moves selected", sel: 9, kind: "row", n: 0, mods: {}, selected: 6, selection: [6, 7, 8] },
    { name: "column", sel: 7, kind: "column", n: 2, mods: {}, selected: 8, selection: [8, 11] },
    { name: "layer", sel: 1, kind: "layer", n: 1, mods: {}, selected: 6, selection: [6, 7, 8, 9, 10, 11] },
    { name: "shift rows", sel: 10, kind: "row", n: 0, mods: { shift: true }, selected: 10, selection: [6, 7, 8, 9, 10, 11] },
    { name: "shift columns", sel: 0, kind: "column", n: 1, mods: { shift: true }, selected: 0, selection: [0, 1, 3, 4] },
    { name: "control adds a line", sel: 0, kind: "row", n: 1, mods: { ctrl: true }, selected: 0, selection: [0, 3, 4, 5] },
    { name: "command adds the selected frame's line", sel: 4, kind: "row", n: 1, mods: { meta: true }, selected: 4, selection: [3, 4, 5] },
  ] as const)("selectLine: $name", ({ sel, kind, n, mods, selected, selection }) => {
    const m = loaded(12, 2, 2);
    m.select(sel);
    m.selectLine(kind, n, mods);
    expect(m.selected).toBe(selected);
    expect([...m.selection].sort((a, b) => a - b)).toEqual(selection);
  });

  it("toggles a line off within a larger selection and moves selected into what is left", () => {
    const m = loaded(12, 2, 2);
    m.select(0);
    m.selectLine("column", 1, { ctrl: true }); // targets 0, 1, 4
    m.selectLine("column", 0, { ctrl: true }); // 0 and 3 are not all in: added
    expect([...m.selection].sort((a, b) => a - b)).toEqual([0, 1, 3, 4]);
    m.selectLine("column", 0, { ctrl: true }); // now all in: removed
    expect([...m.selection].sort((a, b) => a - b)).toEqual([1, 4]);
    expect(m.selected).toBe(1);
    m.select(3);
    m.selectLine("row", 1, { ctrl: true });
    m.selectLine("row", 1, { ctrl: true }); // nothing left: back to the selected frame alone
    expect([m.selected, m.selection.size]).toEqual([3, 0]);
  });

  it("selectLayer keeps the cell and limits the layer", () => {
    const m = loaded(12, 2, 2);
    m.select(4); // x 1, y 1, layer 0
    m.selectLayer(5);
    expect(m.selected).toBe(10);
    expect(m.targets).toEqual([10]);
  });
});

describe("strip-only operations", () => {
  it("change a strip as one edit each", () => {
    const m = loaded(4);
    m.toggleKey(1);
    m.insert(1, [frame(9)]);
    expect(values(m)).toEqual([0, 9, 1, 2, 3]);
    expect(m.keys).toEqual([false, false, true, false, false]);
    expect(m.selected).toBe(1);
    m.duplicate(2);
    expect(values(m)).toEqual([0, 9, 1, 1, 2, 3]);
    expect(m.keys[3]).toBe(true);
    expect(m.selected).toBe(3);
    m.move(0, 5);
    expect(values(m)).toEqual([9, 1, 1, 2, 3, 0]);
    expect(m.selected).toBe(5);
    m.remove(5);
    expect(m.selected).toBe(4);
    m.reverseOrder();
    expect(values(m)).toEqual([3, 2, 1, 1, 9]);
    expect(m.selected).toBe(0);
    expect(m.undoList).toHaveLength(6);
  });

  it.each([
    { name: "a grid", model: () => loaded(4, 2) },
    { name: "a volume", model: () => loaded(8, 2, 2) },
  ])("do nothing on $name", ({ model }) => {
    const m = model();
    const before = m.frames;
    m.insert(0, [frame(9)]);
    m.duplicate(0);
    m.remove(0);
    m.move(0, 1);
    m.reverseOrder();
    expect(m.frames).toBe(before);
    expect(m.canUndo).toBe(false);
  });

  it("remove leaves the last frame and move ignores targets outside the strip", () => {
    const m = loaded(1);
    m.remove(0);
    m.move(0, 1);
    m.move(0, 0);
    expect(m.frames).toHaveLength(1);
    expect(m.canUndo).toBe(false);
  });
});

describe("marks", () => {
  it.each([
    { name: "1 × 4 grid", count: 4, rows: 4, layers: 1, marked: [0, 3] },
    { name: "strip", count: 5, rows: 1, layers: 1, marked: [0, 4] },
    { name: "3 × 2 × 2 volume", count: 12, rows: 2, layers: 2, marked: [0, 2, 3, 5, 6, 8, 9, 11] },
    { name: "single frame", count: 1, rows: 1, layers: 1, marked: [0] },
  ])("keyCorners on a $name", ({ count, rows, layers, marked }) => {
    const m = loaded(count, rows, layers);
    m.toggleKey(1 % count);
    const kept = 1 % count;
    m.keyCorners();
    const set = m.keys.flatMap((k, i) => (k ? [i] : []));
    expect(set).toEqual([...new Set([...marked, kept])].sort((a, b) => a - b));
    m.clearKeys();
    expect(m.keys.some(Boolean)).toBe(false);
    expect(m.undoList).toHaveLength(3);
  });
});

describe("processing", () => {
  it("transformFrame changes exactly the targets", () => {
    const m = loaded(5);
    m.select(1);
    m.selectWith(3, { meta: true });
    expect(m.transformFrame((f, i) => f.map(() => 10 + i))).toBeNull();
    expect(values(m)).toEqual([0, 11, 2, 13, 4]);
  });

  it("transform cuts the result at the new frame size and drops a short remainder", () => {
    const m = loaded(3, 1, 1, 4);
    m.transform((all, size) => {
      expect(size).toBe(4);
      expect(Array.from(all)).toEqual([0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2]);
      return all.subarray(0, 11);
    }, 2);
    expect(m.frameSize).toBe(2);
    expect(values(m)).toEqual([0, 0, 1, 1, 2]);
  });

  it("resampleTo says what it does and is one undoable edit", () => {
    const m = loaded(3, 1, 1, 2048);
    const notices: string[] = [];
    const halve = (s: Float32Array, from: number, to: number) => s.filter((_, i) => i % (from / to) === 0);
    m.resampleTo(512, halve, (t) => notices.push(t));
    expect(notices).toEqual(["Resampling to 512…"]);
    expect([m.frameSize, m.frames.length, m.frames[2]!.length, m.frames[2]![0]]).toEqual([512, 3, 512, 2]);
    m.resampleTo(512, halve, (t) => notices.push(t));
    expect(notices).toHaveLength(1);
    m.undo();
    expect(m.frameSize).toBe(2048);
  });
});
