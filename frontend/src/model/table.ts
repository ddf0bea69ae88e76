// The table being edited: its frames in a grid of columns × rows × layers, the keyframe marks,
// the selection and an undo history. Every view reads it and every tool changes it through the
// operations below. Frames are never changed in place: each operation builds a new list, and
// frames it leaves alone are shared with the previous list, so snapshots stay valid and cheap.
// Callers hand frames over: an array given to the model must not be written to afterwards.

import { signal } from "@preact/signals";

export type Frame = Float32Array;

/** How many undo steps are kept. */
export const HISTORY_STEPS = 100;

/** The frame sizes the page offers. */
export const FRAME_SIZES = [256, 512, 1024, 2048, 4096] as const;

export interface Snapshot {
  readonly frames: readonly Frame[];
  readonly keys: readonly boolean[];
  readonly frameSize: number;
  readonly selected: number;
  readonly rows: number;
  readonly layers: number;
}

export interface ApplyOptions {
  rows?: number;
  layers?: number;
  keys?: readonly boolean[];
  frameSize?: number;
  selected?: number;
}

/** Keyboard modifiers of a selecting click. Command and Control act alike. */
export interface Modifiers {
  shift?: boolean;
  ctrl?: boolean;
  meta?: boolean;
}

export type LineKind = "row" | "column" | "layer";

/** Where a table came from or was saved to (the page's library keeps it). */
export type Origin = unknown;

/** The whole model, history included, as `capture` gives it and `restore` takes it. */
export interface Captured extends Snapshot {
  readonly name: string;
  readonly selection: readonly number[];
  readonly undo: readonly Snapshot[];
  readonly redo: readonly Snapshot[];
  readonly dirty: boolean;
  readonly fresh: boolean;
  readonly origin: Origin | undefined;
  readonly generation: number;
}

/** Joins frames back to back. */
export function joinFrames(frames: readonly Frame[], frameSize: number): Float32Array {
  const all = new Float32Array(frames.length * frameSize);
  frames.forEach((f, i) => all.set(f.subarray(0, frameSize), i * frameSize));
  return all;
}

/** Cuts samples into frames of frameSize; a shorter remainder is dropped. */
export function cutFrames(samples: Float32Array, frameSize: number): Frame[] {
  const frames: Frame[] = [];
  if (frameSize <= 0) return frames;
  for (let at = 0; at + frameSize <= samples.length; at += frameSize) {
    frames.push(samples.slice(at, at + frameSize));
  }
  return frames;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/** A key list of exactly `count` marks: the given ones, false past their end. */
function fitKeys(keys: readonly boolean[] | undefined, count: number): boolean[] {
  return Array.from({ length: count }, (_, i) => keys?.[i] ?? false);
}

export class TableModel {
  name = "Untitled";
  frameSize = 2048;
  frames: readonly Frame[] = [];
  rows = 1;
  layers = 1;
  keys: readonly boolean[] = [];
  selected = 0;
  selection: ReadonlySet<number> = new Set();
  undoList: Snapshot[] = [];
  redoList: Snapshot[] = [];
  dirty = false;
  fresh = false;
  origin: Origin | undefined = undefined;
  /** Advances with every `load` and `restore`: a whole new table rather than an edit. */
  generation = 0;

  /** Advances after every change; views read it to redraw. */
  readonly version = signal(0);

  private held: Snapshot | undefined;

  // ---- derived values

  get frameCount(): number {
    return this.frames.length;
  }
  get columns(): number {
    return this.frames.length / (this.rows * this.layers);
  }
  get layerSize(): number {
    return this.columns * this.rows;
  }
  get currentLayer(): number {
    return this.layerSize > 0 ? Math.floor(this.selected / this.layerSize) : 0;
  }
  get isStrip(): boolean {
    return this.rows === 1 && this.layers === 1;
  }
  get isGrid(): boolean {
    return this.rows > 1 || this.layers > 1;
  }
  get isVolume(): boolean {
    return this.layers > 1;
  }
  get canUndo(): boolean {
    return this.undoList.length > 0;
  }
  get canRedo(): boolean {
    return this.redoList.length > 0;
  }

  cell(i: number): { x: number; y: number; z: number } {
    const size = this.layerSize;
    const inLayer = i % size;
    return { x: inLayer % this.columns, y: Math.floor(inLayer / this.columns), z: Math.floor(i / size) };
  }

  index(x: number, y: number, z: number = this.currentLayer): number {
    return (z * this.rows + y) * this.columns + x;
  }

  /** The selected frame and every frame of the selection, each once, ascending. */
  get targets(): number[] {
    const all = new Set(this.selection);
    all.add(this.selected);
    return [...all].sort((a, b) => a - b);
  }

  get hasSeveralTargets(): boolean {
    return this.selection.size > 0 && this.targets.length > 1;
  }

  // ---- whole-table operations

  /**
   * One undoable edit. Gives the failure text when the frames don't fill rows × layers (and
   * changes nothing), else null. An empty frame list changes nothing.
   */
  apply(frames: readonly Frame[], options: ApplyOptions = {}): string | null {
    if (frames.length === 0) return null;
    const rows = options.rows ?? this.rows;
    const layers = options.layers ?? this.layers;
    if (frames.length % (rows * layers) !== 0) {
      return `${frames.length} frames don't fill ${rows} rows × ${layers} layers`;
    }
    this.pushUndo(this.snapshot());
    if (frames.length !== this.frames.length) this.selection = new Set();
    const keys = options.keys ?? this.keys;
    this.rows = rows;
    this.layers = layers;
    this.frames = [...frames];
    this.keys = fitKeys(keys, frames.length);
    this.frameSize = options.frameSize ?? frames[0]!.length;
    this.selected = clamp(options.selected ?? this.selected, 0, frames.length - 1);
    this.changed();
    return null;
  }

  /** Replaces the table; not undoable. The history starts afresh. */
  load(name: string, frames: readonly Frame[], keys?: readonly boolean[], rows = 1, layers = 1): void {
    this.undoList = [];
    this.redoList = [];
    this.held = undefined;
    this.fresh = false;
    this.name = name;
    this.frames = [...frames];
    // A shape the frames don't fill falls back to fewer layers, then to a single row, so that
    // the columns stay a whole number.
    const fills = (r: number, l: number) => r >= 1 && l >= 1 && frames.length % (r * l) === 0;
    this.layers = fills(rows, layers) ? layers : 1;
    this.rows = fills(rows, this.layers) ? rows : 1;
    this.keys = fitKeys(keys, frames.length);
    if (frames.length > 0) this.frameSize = frames[0]!.length;
    this.origin = undefined;
    this.selection = new Set();
    this.selected = 0;
    this.dirty = false;
    this.generation++;
    this.changed();
  }

  // ---- live edits (drawing, dragging, a tool's preview): one history step at the end

  begin(): void {
    this.held ??= this.snapshot();
  }

  setFrameLive(index: number, frame: Frame): void {
    this.setFramesLive([[index, frame]]);
  }

  setFramesLive(pairs: readonly (readonly [number, Frame])[]): void {
    const frames = [...this.frames];
    for (const [i, frame] of pairs) if (i >= 0 && i < frames.length) frames[i] = frame;
    this.frames = frames;
    this.changed();
  }

  end(): void {
    if (!this.held) return;
    this.pushUndo(this.held);
    this.held = undefined;
    this.changed();
  }

  discard(): void {
    this.held = undefined;
  }

  // ---- history

  undo(): void {
    const step = this.undoList.pop();
    if (!step) return;
    this.redoList.push(this.snapshot());
    this.restoreSnapshot(step);
  }

  redo(): void {
    const step = this.redoList.pop();
    if (!step) return;
    this.undoList.push(this.snapshot());
    this.restoreSnapshot(step);
  }

  // ---- selection

  select(i: number): void {
    this.selected = clamp(i, 0, Math.max(0, this.frames.length - 1));
    this.selection = new Set();
    this.changed();
  }

  selectWith(i: number, modifiers: Modifiers = {}): void {
    i = clamp(i, 0, Math.max(0, this.frames.length - 1));
    if (modifiers.shift) {
      const low = Math.min(this.selected, i);
      const high = Math.max(this.selected, i);
      this.selection = new Set(range(low, high + 1));
    } else if (modifiers.ctrl || modifiers.meta) {
      const next = new Set(this.selection);
      next.add(this.selected);
      if (next.has(i) && i !== this.selected) next.delete(i);
      else next.add(i);
      this.selection = next;
    } else {
      this.select(i);
      return;
    }
    this.changed();
  }

  selectAll(): void {
    this.selection = new Set(range(0, this.frames.length));
    this.changed();
  }

  /** The cells of line n: a row or column of the current layer, or a whole layer. */
  lineCells(kind: LineKind, n: number): number[] {
    const z = this.currentLayer;
    switch (kind) {
      case "row":
        return n >= 0 && n < this.rows ? range(0, this.columns).map((x) => this.index(x, n, z)) : [];
      case "column":
        return n >= 0 && n < this.columns ? range(0, this.rows).map((y) => this.index(n, y, z)) : [];
      case "layer":
        return n >= 0 && n < this.layers ? range(n * this.layerSize, (n + 1) * this.layerSize) : [];
    }
  }

  selectLine(kind: LineKind, n: number, modifiers: Modifiers = {}): void {
    const cells = this.lineCells(kind, n);
    if (cells.length === 0) return;
    let next: Set<number>;
    if (modifiers.shift) {
      const cell = this.cell(this.selected);
      const from = kind === "row" ? cell.y : kind === "column" ? cell.x : cell.z;
      next = new Set();
      for (let line = Math.min(from, n); line <= Math.max(from, n); line++) {
        for (const c of this.lineCells(kind, line)) next.add(c);
      }
    } else if (modifiers.ctrl || modifiers.meta) {
      next = new Set(this.targets);
      if (cells.every((c) => next.has(c))) for (const c of cells) next.delete(c);
      else for (const c of cells) next.add(c);
      if (next.size === 0) {
        this.select(this.selected);
        return;
      }
    } else {
      next = new Set(cells);
    }
    this.selection = next;
    if (!next.has(this.selected)) this.selected = Math.min(...next);
    this.changed();
  }

  selectLayer(z: number): void {
    const { x, y } = this.cell(this.selected);
    this.selected = this.index(x, y, clamp(z, 0, this.layers - 1));
    this.changed();
  }

  // ---- single edits

  setFrame(i: number, frame: Frame): string | null {
    if (i < 0 || i >= this.frames.length) return null;
    const frames = [...this.frames];
    frames[i] = frame;
    return this.apply(frames);
  }

  // ---- strip-only operations (nothing on a grid or volume)

  insert(position: number, frames: readonly Frame[], select = true): void {
    if (!this.isStrip || frames.length === 0) return;
    const at = clamp(position, 0, this.frames.length);
    const next = [...this.frames];
    next.splice(at, 0, ...frames);
    const keys = [...this.keys];
    keys.splice(at, 0, ...frames.map(() => false));
    this.apply(next, select ? { keys, selected: at } : { keys });
  }

  duplicate(i: number): void {
    const frame = this.frames[i];
    if (!this.isStrip || !frame) return;
    const next = [...this.frames];
    next.splice(i + 1, 0, frame.slice());
    const keys = [...this.keys];
    keys.splice(i + 1, 0, this.keys[i] ?? false);
    this.apply(next, { keys, selected: i + 1 });
  }

  remove(i: number): void {
    if (!this.isStrip || this.frames.length <= 1 || i < 0 || i >= this.frames.length) return;
    const next = this.frames.filter((_, j) => j !== i);
    const keys = this.keys.filter((_, j) => j !== i);
    this.apply(next, { keys, selected: Math.min(i, next.length - 1) });
  }

  move(from: number, to: number): void {
    const count = this.frames.length;
    if (!this.isStrip || to < 0 || to >= count || to === from || from < 0 || from >= count) return;
    const next = [...this.frames];
    const keys = [...this.keys];
    next.splice(to, 0, ...next.splice(from, 1));
    keys.splice(to, 0, ...keys.splice(from, 1));
    this.apply(next, { keys, selected: to });
  }

  reverseOrder(): void {
    if (!this.isStrip || this.frames.length === 0) return;
    this.apply([...this.frames].reverse(), {
      keys: [...this.keys].reverse(),
      selected: this.frames.length - 1 - this.selected,
    });
  }

  // ---- keyframe marks, each one edit

  toggleKey(i: number): void {
    if (i < 0 || i >= this.frames.length) return;
    const keys = [...this.keys];
    keys[i] = !keys[i];
    this.apply(this.frames, { keys });
  }

  clearKeys(): void {
    this.apply(this.frames, { keys: [] });
  }

  /** Marks the table's corners: 2, 4 or 8 frames for a strip, grid or volume. */
  keyCorners(): void {
    const keys = [...this.keys];
    const ends = (n: number) => [...new Set([0, n - 1])];
    for (const z of ends(this.layers))
      for (const y of ends(this.rows))
        for (const x of ends(this.columns)) keys[this.index(x, y, z)] = true;
    this.apply(this.frames, { keys });
  }

  // ---- processing

  /**
   * One edit of all frames: f gets every sample back to back and the frame size; its result is
   * cut into frames of newFrameSize (default the current size).
   */
  transform(
    f: (samples: Float32Array, frameSize: number) => Float32Array,
    newFrameSize: number = this.frameSize,
  ): string | null {
    const result = f(joinFrames(this.frames, this.frameSize), this.frameSize);
    return this.apply(cutFrames(result, newFrameSize), { frameSize: newFrameSize });
  }

  /** One edit replacing each target frame by f(frame, index). */
  transformFrame(f: (frame: Frame, index: number) => Frame): string | null {
    const frames = [...this.frames];
    for (const t of this.targets) {
      const frame = frames[t];
      if (frame) frames[t] = f(frame, t);
    }
    return this.apply(frames);
  }

  /**
   * Resamples every frame to n samples as one edit. `resample` turns all frames back to back
   * from one frame size to another; `notify` shows the page's notice while it works.
   */
  resampleTo(
    n: number,
    resample: (samples: Float32Array, from: number, to: number) => Float32Array,
    notify?: (text: string) => void,
  ): string | null {
    if (n === this.frameSize) return null;
    notify?.(`Resampling to ${n}…`);
    return this.transform((samples, from) => resample(samples, from, n), n);
  }

  // ---- drafts

  capture(): Captured {
    return {
      ...this.snapshot(),
      name: this.name,
      selection: [...this.selection],
      undo: [...this.undoList],
      redo: [...this.redoList],
      dirty: this.dirty,
      fresh: this.fresh,
      origin: this.origin,
      generation: this.generation,
    };
  }

  restore(state: Captured): void {
    this.held = undefined;
    this.name = state.name;
    this.frames = [...state.frames];
    this.keys = fitKeys(state.keys, state.frames.length);
    this.frameSize = state.frameSize;
    this.rows = state.rows;
    this.layers = state.layers;
    this.selected = state.selected;
    this.selection = new Set(state.selection);
    this.undoList = [...state.undo];
    this.redoList = [...state.redo];
    this.dirty = state.dirty;
    this.fresh = state.fresh;
    this.origin = state.origin;
    this.generation++;
    this.changed();
  }

  // ---- internals

  snapshot(): Snapshot {
    return {
      frames: this.frames,
      keys: this.keys,
      frameSize: this.frameSize,
      selected: this.selected,
      rows: this.rows,
      layers: this.layers,
    };
  }

  private pushUndo(step: Snapshot): void {
    this.undoList.push(step);
    if (this.undoList.length > HISTORY_STEPS) this.undoList.shift();
    this.redoList = [];
    this.dirty = true;
    this.fresh = false;
  }

  private restoreSnapshot(step: Snapshot): void {
    this.frames = step.frames;
    this.keys = step.keys;
    this.frameSize = step.frameSize;
    this.rows = step.rows;
    this.layers = step.layers;
    this.selected = clamp(step.selected, 0, Math.max(0, step.frames.length - 1));
    // Selected indices past the restored frames would name frames that don't exist.
    if ([...this.selection].some((i) => i >= step.frames.length)) {
      this.selection = new Set([...this.selection].filter((i) => i < step.frames.length));
    }
    this.changed();
  }

  private changed(): void {
    this.version.value++;
  }
}

function range(from: number, to: number): number[] {
  return Array.from({ length: Math.max(0, to - from) }, (_, i) => from + i);
}
