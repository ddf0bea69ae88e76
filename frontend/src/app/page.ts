// The page's stores and how they reach the engine: the table model, the settings, the position
// and the notifications. Views read and change these; the engine sends what changed.

import { computed, effect, signal } from "@preact/signals";
import type { EngineAdapter } from "../bridge/adapter";
import type { Bridge } from "../bridge/bridge";
import type { StorageLike } from "../bridge/prefs";
import type { PageHooks } from "../bridge/startup";
import { PageEngine, silentNode } from "../engine/engine";
import { startFrames } from "../model/start";
import { TableModel } from "../model/table";
import { defaultSettings, type Settings } from "../settings/settings";
import { UiPrefs } from "./ui-prefs";

export const SETTINGS_KEY = "quillory.synth";

export interface Position {
  x: number;
  y: number;
  z: number;
  /** Advances when the plug-in moves the position, so that the controls move to it. */
  version: number;
}

export interface Notice {
  id: number;
  text: string;
}

/** How long a notification stays, in milliseconds. */
const NOTICE_MS = 6000;

const unit = (v: number) => Math.min(Math.max(v, 0), 1);

export class Page implements PageHooks {
  readonly model = new TableModel();
  readonly settings = signal<Settings>(defaultSettings());
  readonly position = signal<Position>({ x: 0, y: 0, z: 0, version: 0 });
  readonly notices = signal<Notice[]>([]);
  readonly engine = signal<PageEngine>(new PageEngine(silentNode()));
  readonly tableName = computed(() => (this.model.version.value, this.model.name));
  /** The page's view preferences (layout, 3-D view, colour scheme). */
  readonly ui: UiPrefs;

  private noticeCounter = 0;
  private stopSync: (() => void) | undefined;

  constructor(
    readonly bridge: Bridge,
    private readonly storage?: StorageLike,
  ) {
    this.ui = new UiPrefs(storage);
    const start = startFrames();
    this.model.load("Untitled", start.frames, start.keys);
    this.model.fresh = true;
    this.readStoredSettings();
    this.sync();
  }

  // ---- PageHooks

  loadTable(name: string, frames: Float32Array[], rows: number, layers: number): void {
    this.model.load(name, frames, undefined, rows, layers);
  }

  setSettings(settings: Settings): void {
    this.settings.value = settings;
  }

  setPosition(x: number, y: number, z: number): void {
    this.position.value = { x, y, z, version: this.position.value.version + 1 };
  }

  notify(text: string): void {
    const id = ++this.noticeCounter;
    this.notices.value = [...this.notices.value, { id, text }];
    setTimeout(() => this.dismiss(id), NOTICE_MS);
  }

  createEngine(adapter: EngineAdapter): void {
    this.engine.value = new PageEngine(adapter.node);
    this.sync();
  }

  // ---- changes made by the views

  /** The user moved a position control: clamped to 0 … 1; no version change. */
  movePosition(axis: "x" | "y" | "z", value: number): void {
    this.position.value = { ...this.position.value, [axis]: unit(value) };
  }

  changeSettings(change: (settings: Settings) => Settings): void {
    this.settings.value = change(this.settings.value);
  }

  dismiss(id: number): void {
    this.notices.value = this.notices.value.filter((n) => n.id !== id);
  }

  // ---- internals

  private readStoredSettings(): void {
    try {
      const text = this.storage?.getItem(SETTINGS_KEY);
      if (text) this.settings.value = { ...defaultSettings(), ...(JSON.parse(text) as Partial<Settings>) };
    } catch {
      // Unreadable stored settings: the defaults stay.
    }
  }

  /**
   * Ties the stores to the current engine. The table and the settings go out once per task,
   * after the change that caused them is complete (for "init": after the send gate opened); the
   * position goes out at once, as a control moves.
   */
  private sync(): void {
    this.stopSync?.();
    const engine = this.engine.peek();
    const model = this.model;
    let tablePending = false;
    let settingsPending = false;
    const lastPosition = [Number.NaN, Number.NaN, Number.NaN];
    const stops = [
      effect(() => {
        model.version.value;
        if (tablePending) return;
        tablePending = true;
        queueMicrotask(() => {
          tablePending = false;
          engine.sendTable(model);
        });
      }),
      effect(() => {
        const settings = this.settings.value;
        try {
          this.storage?.setItem(SETTINGS_KEY, JSON.stringify(settings));
        } catch {
          // Storage unavailable: nothing kept.
        }
        if (settingsPending) return;
        settingsPending = true;
        queueMicrotask(() => {
          settingsPending = false;
          engine.sendSettings(this.settings.peek());
        });
      }),
      effect(() => {
        const { x, y, z } = this.position.value;
        // Z means nothing while the table has a single layer, and is sent as 0 then.
        const layers = (model.version.value, model.layers);
        const values = [unit(x), unit(y), layers > 1 ? unit(z) : 0];
        // Only the axes that changed here go to the engine: a position the plug-in sent moves
        // the controls without the page sending a held Z of 0 back each time.
        values.forEach((value, axis) => {
          if (Object.is(value, lastPosition[axis])) return;
          lastPosition[axis] = value;
          engine.setAxis(axis, value);
        });
      }),
    ];
    this.stopSync = () => stops.forEach((stop) => stop());
  }
}
