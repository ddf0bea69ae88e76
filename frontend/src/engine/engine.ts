// The page's audio engine as far as the plug-in needs it: it sends the table, the settings and
// the position to its worklet node (inside the plug-in, the adapter that turns them into
// protocol messages) and shows what the node reports back (play position, modulation values).

import { signal } from "@preact/signals";
import type { EngineEvent, WorkletNodeLike } from "../bridge/adapter";
import { POSITION_NAMES } from "../bridge/bridge";
import type { Settings } from "../settings/settings";

/** The table as the engine takes it; `generation` changes when a whole new table is loaded. */
export interface TableShape {
  readonly frames: readonly Float32Array[];
  readonly frameSize: number;
  readonly rows: number;
  readonly layers: number;
  readonly generation: number;
}

export interface LivePosition {
  x: number;
  y: number;
  z: number;
}

/** Whether two "mod" values (numbers, null, or lists of them) are the same. */
function sameValue(a: unknown, b: unknown): boolean {
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
  return Object.is(a, b);
}

function sameMod(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => k in b && sameValue(a[k], b[k]));
}

function sameSamples(a: Float32Array, b: Float32Array, n: number): boolean {
  for (let i = 0; i < n; i++) if (!Object.is(a[i], b[i])) return false;
  return true;
}

export class PageEngine {
  /** The play position the instance reports, null until a voice sounds. */
  readonly livePosition = signal<LivePosition | null>(null);
  /** The modulation sources' latest values. */
  readonly liveMod = signal<Record<string, unknown>>({});

  private sent: TableShape | null = null;
  /** Whether a position arrived since the last modulation values (both come with each "live"). */
  private positionSeen = false;

  constructor(private readonly node: WorkletNodeLike) {
    node.port.onmessage = (event) => this.onEvent(event.data);
  }

  /**
   * Sends the table: "frame" for each frame that differs from what was sent last while the
   * shape and frame size stay, "table" for a new table or a new shape.
   */
  sendTable(table: TableShape): void {
    const last = this.sent;
    const { frameSize, rows, layers, generation } = table;
    this.sent = { frames: [...table.frames], frameSize, rows, layers, generation };
    const sameShape =
      last !== null &&
      last.generation === table.generation &&
      last.frameSize === table.frameSize &&
      last.frames.length === table.frames.length &&
      last.rows === table.rows &&
      last.layers === table.layers;
    if (!sameShape) {
      this.node.port.postMessage({
        type: "table",
        frameSize: table.frameSize,
        frames: table.frames.map((f) => [f]),
        rows: table.rows,
        layers: table.layers,
      });
      return;
    }
    table.frames.forEach((frame, index) => {
      const before = last.frames[index]!;
      if (frame === before || sameSamples(frame, before, table.frameSize)) return;
      this.node.port.postMessage({ type: "frame", index, levels: [frame] });
    });
  }

  sendSettings(settings: Settings): void {
    this.node.port.postMessage({ type: "synth", synth: settings });
  }

  /** Sets one axis of the table position: 0 for X, 1 for Y, 2 for Z. */
  setAxis(axis: number, value: number): void {
    const param = this.node.parameters.get(POSITION_NAMES[axis] ?? "");
    if (param) param.value = value;
  }

  noteOn(note: number, velocity = 0.8): void {
    this.node.port.postMessage({ type: "noteOn", note, velocity });
  }

  noteOff(note: number): void {
    this.node.port.postMessage({ type: "noteOff", note });
  }

  allOff(): void {
    this.node.port.postMessage({ type: "allOff" });
  }

  private onEvent(event: EngineEvent): void {
    if (event.type === "position") {
      const { x, y, z } = event as LivePosition;
      const last = this.livePosition.peek();
      // A still position draws nothing new: the views redraw only when it moves.
      if (!last || last.x !== x || last.y !== y || last.z !== z) this.livePosition.value = { x, y, z };
      this.positionSeen = true;
    } else if (event.type === "mod") {
      const { type: _, ...values } = event;
      // Still sources (no voice, no LFO moving) redraw nothing.
      if (!sameMod(this.liveMod.peek(), values)) this.liveMod.value = values;
      // Modulation values without a position before them: no voice sounds.
      if (!this.positionSeen) this.livePosition.value = null;
      this.positionSeen = false;
    }
  }
}

/** A node that goes nowhere, for the page outside the plug-in. */
export function silentNode(): WorkletNodeLike {
  return {
    port: { postMessage: () => undefined, onmessage: null },
    parameters: { get: () => undefined },
  };
}
