// Start-up inside the plug-in, after the page has been mounted: the listeners for what the
// plug-in sends, the engine adapter, the 33 ms "tick" and "ready".

import { effect, type ReadonlySignal } from "@preact/signals";
import { createEngineAdapter, type EngineAdapter } from "./adapter";
import { type Bridge, type Message, POSITION_NAMES } from "./bridge";
import { canonicalText } from "./canonical";
import { cutFrames } from "../model/table";
import { decodeSamples } from "./samples";
import { completeSettings, type Settings } from "../settings/settings";

/** How often the page polls the plug-in for live values, in milliseconds. */
export const TICK_MS = 33;

/** What start-up needs of the page. */
export interface PageHooks {
  /** Replaces the page's table; the undo history starts afresh. */
  loadTable(name: string, frames: Float32Array[], rows: number, layers: number): void;
  setSettings(settings: Settings): void;
  /** Moves the page's position and advances its version so that the controls follow. */
  setPosition(x: number, y: number, z: number): void;
  notify(text: string): void;
  /** The table's name; "meta" follows it. */
  readonly tableName: ReadonlySignal<string>;
  /** Creates the page's audio engine on top of the adapter. */
  createEngine(adapter: EngineAdapter): void;
}

const isWhole = (value: unknown, least: number): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= least;

/** Loads the table of an "init" or "table" message; a malformed one changes nothing. */
function loadTable(hooks: PageHooks, message: Message): void {
  const { name } = message;
  const table = message.table as Record<string, unknown> | null | undefined;
  if (typeof name !== "string" || typeof table !== "object" || table === null) return;
  const { frameSize, rows, layers, data } = table;
  if (!isWhole(frameSize, 1) || !isWhole(rows, 1) || !isWhole(layers, 1) || typeof data !== "string") return;
  let samples: Float32Array;
  try {
    samples = decodeSamples(data);
  } catch {
    return;
  }
  hooks.loadTable(name, cutFrames(samples, frameSize), rows, layers);
}

/** Applies the settings and position of an "init" or "params" message. */
function applyState(bridge: Bridge, hooks: PageHooks, message: Message): void {
  if (message.synth !== undefined) bridge.settingsEcho = canonicalText(message.synth);
  const position = Array.isArray(message.position) ? (message.position as unknown[]) : null;
  const coordinates = position?.slice(0, 3).map((v) => (typeof v === "number" ? v : null));
  coordinates?.forEach((v, i) => {
    if (v !== null) bridge.positionEcho.set(POSITION_NAMES[i]!, v);
  });
  const settings = completeSettings(message.synth);
  if (settings) hooks.setSettings(settings);
  if (coordinates && coordinates.length === 3 && coordinates.every((v) => v !== null)) {
    const [x, y, z] = coordinates as number[];
    hooks.setPosition(x!, y!, z!);
  }
}

export interface Timers {
  setInterval(callback: () => void, ms: number): unknown;
}

/** Runs the start-up steps in their order. */
export function startInPlugin(bridge: Bridge, hooks: PageHooks, timers: Timers = globalThis): void {
  let metaStarted = false;
  bridge.listen("init", (message) => {
    loadTable(hooks, message);
    applyState(bridge, hooks, message);
    bridge.openGate();
    if (!metaStarted) {
      metaStarted = true;
      effect(() => bridge.post({ type: "meta", name: hooks.tableName.value }));
    }
  });
  bridge.listen("params", (message) => applyState(bridge, hooks, message));
  bridge.listen("table", (message) => loadTable(hooks, message));
  bridge.listen("error", (message) => {
    if (typeof message.message === "string") hooks.notify(message.message);
  });
  hooks.createEngine(createEngineAdapter(bridge));
  timers.setInterval(() => bridge.post({ type: "tick" }), TICK_MS);
  bridge.post({ type: "ready" });
}
