// Inside the plug-in the page's audio engine gets this adapter instead of a web audio graph: an
// object shaped like its audio context and worklet node, which turns what the engine posts to
// the node's port into protocol messages, and the plug-in's "live" values into port messages.

import { type Bridge, type Message, POSITION_NAMES, type PositionName } from "./bridge";
import { canonicalText } from "./canonical";
import { encodeSamples } from "./samples";

/** A frame as the engine sends it: its mip levels, the first being the frame itself. */
export type FrameLevels = readonly Float32Array[];

/** Messages the page's engine posts to its worklet port. */
export type EngineMessage =
  | { type: "table"; frameSize: number; frames: readonly FrameLevels[]; rows: number; layers: number }
  | { type: "frame"; index: number; levels: FrameLevels }
  | { type: "noteOn"; note: number; velocity?: number }
  | { type: "noteOff"; note: number }
  | { type: "allOff" }
  | { type: "synth"; synth: unknown }
  | { type: "scanFrom"; [field: string]: unknown }
  | { type: string; [field: string]: unknown };

/** Messages the engine's port receives: the live play position and modulation values. */
export type EngineEvent =
  | { type: "position"; x: number; y: number; z: number }
  | ({ type: "mod" } & Record<string, unknown>);

export interface ParamLike {
  value: number;
  setValueAtTime(value: number, time: number): ParamLike;
  setTargetAtTime(value: number, time: number, timeConstant: number): ParamLike;
}

export interface PortLike {
  postMessage(message: EngineMessage): void;
  onmessage: ((event: { data: EngineEvent }) => void) | null;
}

export interface WorkletNodeLike {
  readonly port: PortLike;
  readonly parameters: { get(name: string): ParamLike | undefined };
}

export interface ContextLike {
  readonly currentTime: number;
  readonly state: "running";
  resume(): Promise<void>;
}

export interface EngineAdapter {
  readonly context: ContextLike;
  readonly node: WorkletNodeLike;
  /** Frame size of the last table the adapter sent; 0 before the first. */
  readonly frameSize: number;
}

/** A parameter the plug-in does not take (the page's scan rates): every call is ignored. */
function ignoredParam(): ParamLike {
  const param: ParamLike = {
    get value() {
      return 0;
    },
    set value(_: number) {},
    setValueAtTime: () => param,
    setTargetAtTime: () => param,
  };
  return param;
}

/** A position parameter: its value setter and both scheduling calls send the value at once. */
function positionParam(bridge: Bridge, name: PositionName): ParamLike {
  let current = 0;
  const set = (value: number) => {
    current = value;
    bridge.sendPosition(name, value);
  };
  const param: ParamLike = {
    get value() {
      return current;
    },
    set value(value: number) {
      set(value);
    },
    setValueAtTime: (value) => (set(value), param),
    setTargetAtTime: (value) => (set(value), param),
  };
  return param;
}

/** The first n samples of every frame, back to back. */
function firstLevels(frames: readonly FrameLevels[], n: number): Float32Array {
  const all = new Float32Array(frames.length * n);
  frames.forEach((levels, i) => {
    const frame = levels[0];
    if (frame) all.set(frame.subarray(0, n), i * n);
  });
  return all;
}

export function createEngineAdapter(bridge: Bridge): EngineAdapter {
  let frameSize = 0;
  const params = new Map<string, ParamLike>(POSITION_NAMES.map((name) => [name, positionParam(bridge, name)]));
  const ignored = ignoredParam();

  const port: PortLike = {
    onmessage: null,
    postMessage(message: EngineMessage) {
      switch (message.type) {
        case "table": {
          const m = message as Extract<EngineMessage, { type: "table" }>;
          frameSize = m.frameSize;
          const data = encodeSamples(firstLevels(m.frames, m.frameSize));
          bridge.postGated({ type: "table", frameSize: m.frameSize, rows: m.rows, layers: m.layers, data });
          return;
        }
        case "frame": {
          const m = message as Extract<EngineMessage, { type: "frame" }>;
          const frame = m.levels[0];
          if (frameSize === 0 || !frame) return;
          bridge.postGated({ type: "frame", index: m.index, data: encodeSamples(frame.subarray(0, frameSize)) });
          return;
        }
        case "noteOn":
        case "noteOff":
        case "allOff":
          bridge.post({ type: "worklet", msg: message });
          return;
        case "scanFrom":
          return;
        case "synth": {
          const text = canonicalText((message as { synth?: unknown }).synth);
          if (text === bridge.settingsEcho) return;
          bridge.settingsEcho = text;
          bridge.postGated({ type: "worklet", msg: message });
          return;
        }
        default:
          bridge.postGated({ type: "worklet", msg: message });
      }
    },
  };

  bridge.listen("live", (message: Message) => {
    const position = message.position;
    if (Array.isArray(position)) {
      const [x, y, z] = position as number[];
      port.onmessage?.({ data: { type: "position", x: x ?? 0, y: y ?? 0, z: z ?? 0 } });
    }
    const mod = typeof message.mod === "object" && message.mod !== null ? message.mod : {};
    port.onmessage?.({ data: { type: "mod", ...mod } });
  });

  return {
    context: { currentTime: 0, state: "running", resume: () => Promise.resolve() },
    node: { port, parameters: { get: (name) => params.get(name) ?? ignored } },
    get frameSize() {
      return frameSize;
    },
  };
}
