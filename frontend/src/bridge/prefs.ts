// Interface preferences kept in the web view's local storage: the interface scale and the
// colour scheme.

import type { Bridge } from "./bridge";

export const SCALE_KEY = "quillory.uiScale";
export const THEME_KEY = "quillory.theme";

/** The interface sizes the page offers. */
export const SCALES = [0.75, 0.85, 1, 1.15, 1.3, 1.5] as const;

export const THEMES = ["midnight", "graphite", "violet", "amber", "daylight", "paper", "system"] as const;
export type Theme = (typeof THEMES)[number];

/** Storage as the page uses it; reading or writing may fail (storage turned off). */
export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function read(storage: StorageLike | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(storage: StorageLike | undefined, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // Storage unavailable: the choice lasts for this page only.
  }
}

/** The stored interface scale; a missing value or one outside 0.5 … 2 means 1. */
export function storedScale(storage: StorageLike | undefined): number {
  const text = read(storage, SCALE_KEY);
  const value = text === null || text.trim() === "" ? Number.NaN : Number(text);
  return value >= 0.5 && value <= 2 ? value : 1;
}

/** Start-up: asks the plug-in to zoom when the stored scale is not 1. Gives the scale. */
export function applyStoredScale(storage: StorageLike | undefined, bridge: Bridge): number {
  const scale = storedScale(storage);
  if (scale !== 1) bridge.post({ type: "zoom", scale });
  return scale;
}

/** The user chose an interface scale: stored, and posted for the plug-in to zoom the page. */
export function changeScale(storage: StorageLike | undefined, bridge: Bridge, scale: number): void {
  write(storage, SCALE_KEY, String(scale));
  bridge.post({ type: "zoom", scale });
}

/** The stored colour scheme: "midnight" for a missing or unknown value. */
export function storedTheme(storage: StorageLike | undefined): Theme {
  const text = read(storage, THEME_KEY);
  return (THEMES as readonly string[]).includes(text ?? "") ? (text as Theme) : "midnight";
}

/** The scheme to draw: "system" follows the system's dark-mode setting. */
export function resolveTheme(theme: Theme, prefersDark: boolean): Exclude<Theme, "system"> {
  if (theme === "system") return prefersDark ? "midnight" : "daylight";
  return theme;
}

export function changeTheme(storage: StorageLike | undefined, theme: Theme): void {
  write(storage, THEME_KEY, theme);
}
