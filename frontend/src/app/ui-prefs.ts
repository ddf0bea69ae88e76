// The page's own view preferences, kept in local storage as JSON: the panel layout, the 3-D
// view's angles and its options. Each is a signal; a change is written back at once.

import { effect, signal, type Signal } from "@preact/signals";
import { changeTheme, type StorageLike, storedTheme, type Theme } from "../bridge/prefs";

export interface Layout {
  libWidth: number;
  sideWidth: number;
  tableShare: number;
  sheetShare: number;
  libOpen: boolean;
  sideOpen: boolean;
  tableOpen: boolean;
  editorOpen: boolean;
  sideTab: "edit" | "sound" | "settings";
  modView: "list" | "matrix";
}

export interface View3dAngles {
  yaw: number;
  pitch: number;
}

export interface View3dOptions {
  levelColors: boolean;
  invertX: boolean;
  invertY: boolean;
}

export const LAYOUT_KEY = "quillory.layout";
export const VIEW3D_KEY = "quillory.view3d";
export const VIEW3D_OPTIONS_KEY = "quillory.view3d.options";

export const DEFAULT_LAYOUT: Layout = {
  libWidth: 220,
  sideWidth: 320,
  tableShare: 0.5,
  sheetShare: 0.38,
  libOpen: true,
  sideOpen: true,
  tableOpen: true,
  editorOpen: true,
  sideTab: "edit",
  modView: "list",
};
export const DEFAULT_ANGLES: View3dAngles = { yaw: 0.38, pitch: 0.55 };
export const DEFAULT_VIEW3D_OPTIONS: View3dOptions = { levelColors: false, invertX: false, invertY: false };

const clamp = (v: number, low: number, high: number) => Math.min(Math.max(v, low), high);

/** Stored fields of the right type over the defaults; anything else keeps its default. */
function merge<T extends object>(defaults: T, stored: unknown): T {
  const out = { ...defaults };
  if (typeof stored !== "object" || stored === null) return out;
  for (const key of Object.keys(defaults) as (keyof T)[]) {
    const value = (stored as Record<string, unknown>)[key as string];
    if (typeof value === typeof defaults[key] && (typeof value !== "number" || Number.isFinite(value))) {
      out[key] = value as T[keyof T];
    }
  }
  return out;
}

function readJson(storage: StorageLike | undefined, key: string): unknown {
  try {
    const text = storage?.getItem(key);
    return text ? (JSON.parse(text) as unknown) : undefined;
  } catch {
    return undefined;
  }
}

function stored<T extends object>(storage: StorageLike | undefined, key: string, value: T): Signal<T> {
  const s = signal(value);
  effect(() => {
    const text = JSON.stringify(s.value);
    try {
      storage?.setItem(key, text);
    } catch {
      // Storage unavailable: the preference lasts for this page only.
    }
  });
  return s;
}

export function readLayout(storage: StorageLike | undefined): Layout {
  const layout = merge(DEFAULT_LAYOUT, readJson(storage, LAYOUT_KEY));
  layout.libWidth = clamp(layout.libWidth, 160, 420);
  layout.sideWidth = clamp(layout.sideWidth, 310, 480);
  if (!["edit", "sound", "settings"].includes(layout.sideTab)) layout.sideTab = "edit";
  if (!["list", "matrix"].includes(layout.modView)) layout.modView = "list";
  return layout;
}

export class UiPrefs {
  readonly layout: Signal<Layout>;
  readonly angles: Signal<View3dAngles>;
  readonly view3d: Signal<View3dOptions>;
  /** The colour scheme chosen (which may be "system"). */
  readonly theme: Signal<Theme>;

  constructor(storage: StorageLike | undefined) {
    this.theme = signal(storedTheme(storage));
    effect(() => {
      const theme = this.theme.value;
      if (theme !== storedTheme(storage)) changeTheme(storage, theme);
    });
    this.layout = stored(storage, LAYOUT_KEY, readLayout(storage));
    this.angles = stored(storage, VIEW3D_KEY, merge(DEFAULT_ANGLES, readJson(storage, VIEW3D_KEY)));
    this.view3d = stored(storage, VIEW3D_OPTIONS_KEY, merge(DEFAULT_VIEW3D_OPTIONS, readJson(storage, VIEW3D_OPTIONS_KEY)));
  }

  setLayout(change: Partial<Layout>): void {
    this.layout.value = { ...this.layout.value, ...change };
  }
}
