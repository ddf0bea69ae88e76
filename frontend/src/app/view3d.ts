// The 3-D view: every frame of the table as a line in space, one behind the other (a strip by
// frame, a grid row after row, a volume layer after layer), seen from an angle the user turns
// and zooms. Drawn from the reduced frames: the cost does not depend on the frame size.

import { reduced } from "./reduce";

export interface Camera {
  yaw: number;
  pitch: number;
  zoom: number;
}

export interface Colours {
  wave: string;
  waveDim: string;
  key: string;
  accent: string;
  selected: string;
  grid: string;
  levels: readonly string[];
}

export interface Scene {
  frames: readonly Float32Array[];
  keys: readonly boolean[];
  /** Frames of the current layer are drawn brighter than the rest. */
  layerStart: number;
  layerSize: number;
  /** Number of frames after which a gap is left (a row of a grid, or a layer). */
  group: number;
  levelColors: boolean;
  /** Every how many reduced points a line takes: 2 while the view turns, for speed. */
  step: number;
}

/** A projection: depth d (0 … 1 along the table), time t (0 … 1 through the cycle), level v. */
export interface Projection {
  x(t: number, v: number, d: number): number;
  y(t: number, v: number, d: number): number;
}

export function project(camera: Camera, width: number, height: number): Projection {
  const cy = Math.cos(camera.yaw);
  const sy = Math.sin(camera.yaw);
  const cp = Math.cos(camera.pitch);
  const sp = Math.sin(camera.pitch);
  const scale = Math.min(width / 1.5, height / 1.2) * camera.zoom;
  const ox = width / 2;
  const oy = height / 2;
  // Model axes: time along x, level up, depth away from the viewer (z).
  return {
    x: (t, _v, d) => ox + scale * ((t - 0.5) * cy - (d - 0.5) * sy),
    y: (t, v, d) => {
      const z = (t - 0.5) * sy + (d - 0.5) * cy;
      return oy - scale * (v * 0.28 * cp - z * sp);
    },
  };
}

/** Depth of frame i, leaving a small gap after every group of frames. */
export function depthOf(i: number, count: number, group: number): number {
  const groups = Math.max(1, Math.ceil(count / group));
  const gap = groups > 1 ? 1.5 : 0;
  const span = count - 1 + gap * (groups - 1);
  return span > 0 ? (i + gap * Math.floor(i / group)) / span : 0.5;
}

function trace(g: CanvasRenderingContext2D, points: Float32Array, p: Projection, d: number, step = 1): void {
  const last = points.length - 1;
  for (let k = 0; k <= last; k = k < last && k + step > last ? last : k + step) {
    const t = k / last;
    const v = points[k]!;
    if (k === 0) g.moveTo(p.x(t, v, d), p.y(t, v, d));
    else g.lineTo(p.x(t, v, d), p.y(t, v, d));
  }
}

/** Lines split by level into a few colours, for "colour lines by level". */
function traceByLevel(paths: Path2D[], points: Float32Array, p: Projection, d: number): void {
  const last = points.length - 1;
  const bands = paths.length;
  for (let k = 0; k < last; k++) {
    const a = points[k]!;
    const b = points[k + 1]!;
    const band = Math.min(bands - 1, Math.floor(((Math.abs(a) + Math.abs(b)) / 2) * bands));
    const path = paths[band]!;
    path.moveTo(p.x(k / last, a, d), p.y(k / last, a, d));
    path.lineTo(p.x((k + 1) / last, b, d), p.y((k + 1) / last, b, d));
  }
}

/** Draws the table's frames back to front; the frame of the play position comes separately. */
export function drawScene(g: CanvasRenderingContext2D, scene: Scene, p: Projection, colours: Colours): void {
  const count = scene.frames.length;
  if (count === 0) return;
  // The floor: a frame around the table at level 0.
  g.lineWidth = 1;
  g.strokeStyle = colours.grid;
  g.beginPath();
  g.moveTo(p.x(0, 0, 0), p.y(0, 0, 0));
  g.lineTo(p.x(1, 0, 0), p.y(1, 0, 0));
  g.lineTo(p.x(1, 0, 1), p.y(1, 0, 1));
  g.lineTo(p.x(0, 0, 1), p.y(0, 0, 1));
  g.closePath();
  g.stroke();

  const inLayer = (i: number) => i >= scene.layerStart && i < scene.layerStart + scene.layerSize;
  if (scene.levelColors) {
    const paths = colours.levels.map(() => new Path2D());
    for (let i = count - 1; i >= 0; i--) traceByLevel(paths, reduced(scene.frames[i]!), p, depthOf(i, count, scene.group));
    paths.forEach((path, band) => {
      g.strokeStyle = colours.levels[band]!;
      g.stroke(path);
    });
  } else {
    // Two batched paths (this layer, the others): a few hundred lines stroke as two calls.
    for (const bright of [false, true]) {
      g.beginPath();
      for (let i = count - 1; i >= 0; i--) {
        if (inLayer(i) !== bright || scene.keys[i]) continue;
        trace(g, reduced(scene.frames[i]!), p, depthOf(i, count, scene.group), scene.step);
      }
      g.strokeStyle = bright ? colours.wave : colours.waveDim;
      // Many lines thin out so that the surface still reads as one shape.
      g.globalAlpha = bright ? Math.min(1, Math.max(0.3, 48 / count)) : 1;
      g.stroke();
      g.globalAlpha = 1;
    }
  }
  g.beginPath();
  let keys = 0;
  for (let i = 0; i < count; i++) {
    if (!scene.keys[i]) continue;
    keys++;
    trace(g, reduced(scene.frames[i]!), p, depthOf(i, count, scene.group));
  }
  if (keys > 0) {
    g.strokeStyle = colours.key;
    g.lineWidth = 1.25;
    g.stroke();
  }
}

/** One frame drawn over the scene (the selected frame, the play position). */
export function drawFrameLine(
  g: CanvasRenderingContext2D,
  points: Float32Array,
  p: Projection,
  d: number,
  colour: string,
  width: number,
): void {
  g.beginPath();
  trace(g, points, p, d);
  g.strokeStyle = colour;
  g.lineWidth = width;
  g.stroke();
}

/** Points between two reduced frames, for a play position between frames. */
export function blend(a: Float32Array, b: Float32Array, t: number): Float32Array {
  const out = new Float32Array(Math.min(a.length, b.length));
  for (let k = 0; k < out.length; k++) out[k] = a[k]! + (b[k]! - a[k]!) * t;
  return out;
}
