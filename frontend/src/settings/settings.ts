// The synth settings record as the page holds it: the same JSON form the plug-in writes, with
// the same defaults. The page sends the whole record whenever it changes.

export type LfoShape = "sine" | "triangle" | "saw" | "square" | "random";
export type FilterType = "off" | "lowpass" | "highpass" | "bandpass";

export interface Adsr {
  a: number;
  d: number;
  s: number;
  r: number;
}

export interface Lfo {
  rate: number;
  shape: LfoShape;
  unipolar: boolean;
  /** Length of a cycle in beats when tempo-synced, 0 when free. */
  sync: number;
}

/** How much one source moves each target. */
export interface Route {
  x: number;
  y: number;
  z: number;
  cutoff: number;
  res: number;
  pitch: number;
  amp: number;
}

export interface ModMatrix {
  lfo: [Route, Route, Route];
  env: Route;
  env2: Route;
  vel: Route;
  wheel: Route;
  pressure: Route;
  key: Route;
  cc: [Route, Route, Route];
}

export interface Settings {
  adsr: Adsr;
  adsr2: Adsr;
  lfos: [Lfo, Lfo, Lfo];
  mod: ModMatrix;
  filter: { type: FilterType; cutoff: number; resonance: number };
  tempo: number;
  cc: [number, number, number];
}

const route = (amp = 0): Route => ({ x: 0, y: 0, z: 0, cutoff: 0, res: 0, pitch: 0, amp });

export function defaultMod(): ModMatrix {
  return {
    lfo: [route(), route(), route()],
    env: route(1),
    env2: route(),
    vel: route(),
    wheel: route(),
    pressure: route(),
    key: route(),
    cc: [route(), route(), route()],
  };
}

export function defaultSettings(): Settings {
  return {
    adsr: { a: 0.005, d: 0.2, s: 0.8, r: 0.25 },
    adsr2: { a: 0.3, d: 0.8, s: 0.3, r: 0.6 },
    lfos: [
      { rate: 0.5, shape: "sine", unipolar: false, sync: 0 },
      { rate: 2, shape: "triangle", unipolar: false, sync: 0 },
      { rate: 0.1, shape: "sine", unipolar: false, sync: 0 },
    ],
    mod: defaultMod(),
    filter: { type: "off", cutoff: 2000, resonance: 0.2 },
    tempo: 120,
    cc: [16, 17, 18],
  };
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/**
 * A record from the plug-in with its "mod" part completed from the defaults for every source
 * it lacks. Gives null for anything that is not an object.
 */
export function completeSettings(value: unknown): Settings | null {
  if (!isObject(value)) return null;
  const mod = isObject(value.mod) ? value.mod : {};
  return { ...value, mod: { ...defaultMod(), ...mod } } as unknown as Settings;
}
