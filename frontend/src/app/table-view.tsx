// The table view: the frames as cells (a strip wraps into lines; a grid shows its columns ×
// rows, with one tab per layer of a volume) beside a 3-D view of the whole table. Clicking
// selects with the usual modifiers; the headers of a grid select rows and columns; the play
// position follows "live".

import { useRef } from "preact/hooks";
import type { Modifiers, TableModel } from "../model/table";
import { prepare } from "./canvas";
import { readColours, useFrameDraw } from "./draw";
import { type CellLayout, layoutCells } from "./layout";
import type { Page } from "./page";
import { reduced } from "./reduce";
import type { UiPrefs } from "./ui-prefs";
import { blend, type Camera, depthOf, drawFrameLine, drawScene, project } from "./view3d";

const HEADER = 16;

export const modifiersOf = (e: MouseEvent | KeyboardEvent): Modifiers => ({
  shift: e.shiftKey,
  ctrl: e.ctrlKey,
  meta: e.metaKey,
});

/** The frame nearest to a play position, and where between frames it lies along X. */
export function playFrame(model: TableModel, x: number, y: number, z: number): { index: number; next: number; t: number } {
  const unit = (v: number) => Math.min(Math.max(Number.isFinite(v) ? v : 0, 0), 1);
  const fx = unit(x) * (model.columns - 1);
  const column = Math.floor(fx);
  const row = Math.round(unit(y) * (model.rows - 1));
  const layer = Math.round(unit(z) * (model.layers - 1));
  const index = model.index(column, row, layer);
  const next = column + 1 < model.columns ? model.index(column + 1, row, layer) : index;
  return { index, next, t: fx - column };
}

const CELL_COLOURS = ["wave", "key", "accent", "grid", "selected", "selection", "muted", "panel", "text"] as const;

/** A picture kept between draws, redrawn only when its key changes. */
interface Kept {
  canvas: HTMLCanvasElement;
  key: string;
}

/** Redraws the kept picture when `key` changed, then copies it onto the canvas. */
function fromKept(
  kept: { current: Kept | null },
  canvas: HTMLCanvasElement,
  key: string,
  paint: (g: CanvasRenderingContext2D) => void,
): void {
  const ratio = window.devicePixelRatio || 1;
  if (!kept.current || kept.current.key !== key) {
    const picture = kept.current?.canvas ?? document.createElement("canvas");
    picture.width = canvas.width;
    picture.height = canvas.height;
    const pg = picture.getContext("2d")!;
    pg.setTransform(ratio, 0, 0, ratio, 0, 0);
    pg.clearRect(0, 0, canvas.width, canvas.height);
    paint(pg);
    kept.current = { canvas: picture, key };
  }
  const g = canvas.getContext("2d")!;
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.drawImage(kept.current.canvas, 0, 0);
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
}

function Cells({ page }: { page: Page }) {
  const layoutRef = useRef<CellLayout | null>(null);
  const kept = useRef<Kept | null>(null);
  const { ref } = useFrameDraw(
    () => [page.model.version.value, page.engine.value.livePosition.value, page.ui.theme.value],
    (canvas) => {
      const model = page.model;
      const box = prepare(canvas);
      if (!box || model.frameCount === 0) return;
      const { g, width, height } = box;
      const c = readColours(CELL_COLOURS);
      const grid = model.isGrid;
      const top = grid ? HEADER : 0;
      const left = grid ? HEADER : 0;
      const layout = layoutCells(model.layerSize, model.columns, model.rows, width - left, height - top);
      layoutRef.current = layout;
      const first = model.currentLayer * model.layerSize;
      const { cellWidth: cw, cellHeight: ch } = layout;
      // The cells change with the table, the selection and the look; the play position, which
      // moves with every "live", is drawn over a kept picture of them.
      const key = [model.version.peek(), width, height, window.devicePixelRatio, page.ui.theme.peek()].join();
      fromKept(kept, canvas, key, (g) => {
        const targets = new Set(model.targets);
        g.font = "10px system-ui, sans-serif";
        g.textBaseline = "middle";
        g.textAlign = "center";
        if (grid) {
          g.fillStyle = c.muted!;
          for (let x = 0; x < layout.columns; x++) g.fillText(String(x + 1), left + (x + 0.5) * cw, HEADER / 2);
          for (let y = 0; y < layout.lines; y++) g.fillText(String(y + 1), HEADER / 2, top + (y + 0.5) * ch);
        }
        const showNumbers = cw >= 44 && ch >= 34;
        g.lineWidth = 1;
        const waves = new Path2D();
        const keyed = new Path2D();
        for (let k = 0; k < model.layerSize; k++) {
          const i = first + k;
          const frame = model.frames[i];
          if (!frame) continue;
          const { column, line } = layout.at(k);
          const x = left + column * cw;
          const y = top + line * ch;
          if (targets.has(i)) {
            g.fillStyle = i === model.selected ? c.selected! : c.selection!;
            g.fillRect(x + 1, y + 1, cw - 2, ch - 2);
          }
          g.strokeStyle = c.grid!;
          g.strokeRect(x + 0.5, y + 0.5, cw - 1, ch - 1);
          const points = reduced(frame);
          const path = model.keys[i] ? keyed : waves;
          const px = x + 3;
          const pw = cw - 6;
          const mid = y + ch / 2 + (showNumbers ? 3 : 0);
          const half = (ch - (showNumbers ? 14 : 8)) / 2;
          const step = Math.max(1, Math.floor((points.length - 1) / Math.max(2, pw)));
          for (let p = 0; p < points.length; p += step) {
            const sx = px + (p / (points.length - 1)) * pw;
            const sy = mid - points[p]! * half;
            if (p === 0) path.moveTo(sx, sy);
            else path.lineTo(sx, sy);
          }
          if (showNumbers) {
            g.fillStyle = model.keys[i] ? c.key! : c.muted!;
            g.textAlign = "left";
            g.fillText(String(i + 1), x + 4, y + 8);
            g.textAlign = "center";
          }
        }
        const chosen = model.selected - first;
        if (chosen >= 0 && chosen < model.layerSize) {
          const { column, line } = layout.at(chosen);
          g.strokeStyle = c.text!;
          g.strokeRect(left + column * cw + 1.5, top + line * ch + 1.5, cw - 3, ch - 3);
        }
        g.strokeStyle = c.wave!;
        g.stroke(waves);
        g.strokeStyle = c.key!;
        g.lineWidth = 1.4;
        g.stroke(keyed);
      });
      const live = page.engine.peek().livePosition.peek();
      if (live) {
        const { index } = playFrame(model, live.x, live.y, live.z);
        const k = index - first;
        if (k >= 0 && k < model.layerSize) {
          const { column, line } = layout.at(k);
          g.strokeStyle = c.accent!;
          g.lineWidth = 2;
          g.strokeRect(left + column * cw + 1.5, top + line * ch + 1.5, cw - 3, ch - 3);
        }
      }
      canvas.dataset.drawn = String(model.version.peek());
    },
  );

  const hit = (event: MouseEvent) => {
    const canvas = ref.current;
    const layout = layoutRef.current;
    const model = page.model;
    if (!canvas || !layout) return;
    const rect = canvas.getBoundingClientRect();
    const offset = model.isGrid ? HEADER : 0;
    const px = event.clientX - rect.left - offset;
    const py = event.clientY - rect.top - offset;
    const mods = modifiersOf(event);
    if (model.isGrid && py < 0 && px >= 0) {
      model.selectLine("column", Math.floor(px / layout.cellWidth), mods);
      return;
    }
    if (model.isGrid && px < 0 && py >= 0) {
      model.selectLine("row", Math.floor(py / layout.cellHeight), mods);
      return;
    }
    const k = layout.k(Math.floor(px / layout.cellWidth), Math.floor(py / layout.cellHeight));
    if (k === null) return;
    model.selectWith(model.currentLayer * model.layerSize + k, mods);
  };
  // The moving end of a Shift+arrow range; the selected frame stays its anchor.
  const cursor = useRef(0);
  const keys = (event: KeyboardEvent) => {
    const model = page.model;
    const layout = layoutRef.current;
    const across = model.isGrid ? model.columns : (layout?.columns ?? 1);
    const moves: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -across, ArrowDown: across };
    const by = moves[event.key];
    if (by === undefined || model.frameCount === 0) return;
    event.preventDefault();
    const from = event.shiftKey && model.selection.size > 0 ? cursor.current : model.selected;
    const target = Math.min(Math.max(from + by, 0), model.frameCount - 1);
    cursor.current = target;
    if (event.shiftKey) model.selectWith(target, { shift: true });
    else model.select(target);
  };
  return (
    <canvas
      ref={ref}
      class="cells"
      tabIndex={0}
      onMouseDown={(e) => (e.preventDefault(), (e.currentTarget as HTMLElement).focus(), hit(e))}
      onKeyDown={keys}
      role="grid"
      aria-label="Frames: click to select, Shift for a range, Ctrl or ⌘ to add; arrow keys move"
    />
  );
}

function LayerTabs({ page }: { page: Page }) {
  const model = page.model;
  page.model.version.value;
  if (!model.isVolume) return null;
  const current = model.currentLayer;
  return (
    <div class="layer-tabs" role="tablist" aria-label="Layers">
      {Array.from({ length: model.layers }, (_, z) => (
        <button
          type="button"
          role="tab"
          aria-selected={z === current}
          class={z === current ? "tab on" : "tab"}
          title="Show this layer; Shift or Ctrl/⌘-click selects its frames"
          onClick={(e) => {
            const mods = modifiersOf(e);
            if (mods.shift || mods.ctrl || mods.meta) model.selectLine("layer", z, mods);
            else model.selectLayer(z);
          }}
        >
          Layer {z + 1}
        </button>
      ))}
    </div>
  );
}

const VIEW3D_COLOURS = ["wave", "wave-dim", "key", "accent", "selected-line", "grid", "lvl0", "lvl1", "lvl2", "lvl3", "lvl4"] as const;

function View3d({ page, ui }: { page: Page; ui: UiPrefs }) {
  const camera = useRef<Camera>({ ...ui.angles.peek(), zoom: 1 });
  const base = useRef<Kept | null>(null);
  const drag = useRef<{ x: number; y: number } | null>(null);
  const { ref, schedule } = useFrameDraw(
    () => [page.model.version.value, page.engine.value.livePosition.value, ui.view3d.value, ui.theme.value, ui.angles.value],
    (canvas) => {
      const model = page.model;
      const box = prepare(canvas);
      if (!box) return;
      const { g, width, height } = box;
      const cam = camera.current;
      const p = project(cam, width, height);
      const c = readColours(VIEW3D_COLOURS);
      // The table itself is drawn into a kept picture; only a turn, a zoom, an edit or a new
      // look draws it again. The play position and the selection go on top each time.
      const step = drag.current && model.frameCount > 64 ? 2 : 1;
      const key = [model.version.peek(), step, cam.yaw, cam.pitch, cam.zoom, width, height, window.devicePixelRatio, ui.theme.peek(), JSON.stringify(ui.view3d.peek())].join();
      fromKept(base, canvas, key, (pg) =>
        drawScene(
          pg,
          {
            frames: model.frames,
            keys: model.keys,
            layerStart: model.currentLayer * model.layerSize,
            layerSize: model.isVolume ? model.layerSize : model.frameCount,
            group: model.isVolume ? model.layerSize : model.isGrid ? model.columns : model.frameCount,
            levelColors: ui.view3d.peek().levelColors,
            step,
          },
          p,
          {
            wave: c.wave!,
            waveDim: c["wave-dim"]!,
            key: c.key!,
            accent: c.accent!,
            selected: c["selected-line"]!,
            grid: c.grid!,
            levels: [c.lvl0!, c.lvl1!, c.lvl2!, c.lvl3!, c.lvl4!],
          },
        ),
      );
      const count = model.frameCount;
      const group = model.isVolume ? model.layerSize : model.isGrid ? model.columns : count;
      const selected = model.frames[model.selected];
      if (selected) drawFrameLine(g, reduced(selected), p, depthOf(model.selected, count, group), c["selected-line"]!, 1.5);
      const live = page.engine.peek().livePosition.peek();
      if (live && count > 0) {
        const { index, next, t } = playFrame(model, live.x, live.y, live.z);
        const a = reduced(model.frames[index]!);
        const b = reduced(model.frames[next]!);
        const d = depthOf(index, count, group) + (depthOf(next, count, group) - depthOf(index, count, group)) * t;
        drawFrameLine(g, blend(a, b, t), p, d, c.accent!, 2.25);
        canvas.dataset.play = String(index);
      } else delete canvas.dataset.play;
      canvas.dataset.drawn = String(model.version.peek());
    },
  );
  const options = () => ui.view3d.peek();
  return (
    <canvas
      ref={ref}
      class="view3d"
      tabIndex={0}
      role="img"
      aria-label="3-D view of the table: drag or arrow keys to turn, scroll or +/− to zoom, double-click or 0 to reset"
      onPointerDown={(e) => {
        (e.currentTarget as HTMLElement).setPointerCapture(e.pointerId);
        drag.current = { x: e.clientX, y: e.clientY };
      }}
      onPointerMove={(e) => {
        if (!drag.current) return;
        const dx = (e.clientX - drag.current.x) * (options().invertX ? -1 : 1);
        const dy = (e.clientY - drag.current.y) * (options().invertY ? -1 : 1);
        drag.current = { x: e.clientX, y: e.clientY };
        turn(camera.current, dx * 0.01, dy * 0.01);
        schedule();
      }}
      onPointerUp={() => {
        drag.current = null;
        ui.angles.value = { yaw: camera.current.yaw, pitch: camera.current.pitch };
        schedule(); // at full detail again
      }}
      onWheel={(e) => {
        e.preventDefault();
        camera.current.zoom = Math.min(4, Math.max(0.4, camera.current.zoom * Math.exp(-e.deltaY * 0.001)));
        schedule();
      }}
      onDblClick={() => {
        Object.assign(camera.current, { yaw: 0.38, pitch: 0.55, zoom: 1 });
        ui.angles.value = { yaw: 0.38, pitch: 0.55 };
        schedule();
      }}
      onKeyDown={(e) => {
        const cam = camera.current;
        const moves: Record<string, () => void> = {
          ArrowLeft: () => turn(cam, -0.1, 0),
          ArrowRight: () => turn(cam, 0.1, 0),
          ArrowUp: () => turn(cam, 0, -0.1),
          ArrowDown: () => turn(cam, 0, 0.1),
          "+": () => (cam.zoom = Math.min(4, cam.zoom * 1.15)),
          "=": () => (cam.zoom = Math.min(4, cam.zoom * 1.15)),
          "-": () => (cam.zoom = Math.max(0.4, cam.zoom / 1.15)),
          "0": () => Object.assign(cam, { yaw: 0.38, pitch: 0.55, zoom: 1 }),
        };
        const move = moves[e.key];
        if (!move) return;
        e.preventDefault();
        move();
        ui.angles.value = { yaw: cam.yaw, pitch: cam.pitch };
        schedule();
      }}
    />
  );
}

function turn(camera: Camera, yaw: number, pitch: number): void {
  camera.yaw += yaw;
  camera.pitch = Math.min(1.45, Math.max(-1.45, camera.pitch + pitch));
}

function PlayReadout({ page }: { page: Page }) {
  const live = page.engine.value.livePosition.value;
  const model = page.model;
  model.version.value;
  if (!live) return <span class="play-readout muted">Not playing</span>;
  const { index } = playFrame(model, live.x, live.y, live.z);
  return (
    <span class="play-readout" data-frame={index}>
      <span class="dot" aria-hidden="true" /> Playing frame {index + 1}
    </span>
  );
}

export function TableView({ page, ui }: { page: Page; ui: UiPrefs }) {
  return (
    <section class="panel table-panel" aria-label="Table">
      <div class="panel-head">
        <h2>Table</h2>
        <LayerTabs page={page} />
        <PlayReadout page={page} />
      </div>
      <div class="table-body">
        <Cells page={page} />
        <div class="view3d-box">
          <View3d page={page} ui={ui} />
          <span class="hint" aria-hidden="true">
            drag to turn · scroll to zoom · double-click to reset
          </span>
        </div>
      </div>
    </section>
  );
}
