// The first, plain editor: the table's name and frames, the selected frame, the position
// controls, a note to audition, notifications and the interface settings.

import { useSignalEffect } from "@preact/signals";
import { useEffect, useRef, useState } from "preact/hooks";
import { changeScale, changeTheme, resolveTheme, SCALES, storedScale, storedTheme, THEMES, type Theme } from "../bridge/prefs";
import { drawWave, prepare, themeColour } from "./canvas";
import { type CellLayout, layoutCells } from "./layout";
import type { Page } from "./page";

/** The note the audition button plays (middle C). */
const AUDITION_NOTE = 60;

const THEME_LABELS: Record<Theme, string> = {
  midnight: "Midnight",
  graphite: "Graphite",
  violet: "Violet",
  amber: "Amber",
  daylight: "Daylight",
  paper: "Paper",
  system: "System",
};

/** Redraws a canvas when the signals it reads change or the canvas is resized. */
function useCanvas(draw: (canvas: HTMLCanvasElement) => void) {
  const ref = useRef<HTMLCanvasElement>(null);
  const [size, setSize] = useState(0);
  useEffect(() => {
    const canvas = ref.current;
    if (!canvas) return;
    const observer = new ResizeObserver(() => setSize((s) => s + 1));
    observer.observe(canvas);
    return () => observer.disconnect();
  }, []);
  useSignalEffect(() => {
    if (ref.current) draw(ref.current);
  });
  useEffect(() => {
    if (ref.current) draw(ref.current);
  }, [size]);
  return ref;
}

function shapeText(page: Page): string {
  const m = page.model;
  const size = `${m.frameSize} samples per frame`;
  if (m.isVolume) return `${m.columns} × ${m.rows} × ${m.layers} volume · ${size}`;
  if (m.isGrid) return `${m.columns} × ${m.rows} grid · ${size}`;
  return `${m.frameCount} frames · ${size}`;
}

function Header({ page }: { page: Page }) {
  page.model.version.value;
  return (
    <header class="bar">
      <img src="/app-icon.png" alt="" width="28" height="28" />
      <div class="title">
        <h1>{page.tableName.value}</h1>
        <span class="muted">{shapeText(page)}</span>
      </div>
      <InterfaceSettings page={page} />
    </header>
  );
}

function FrameStrip({ page }: { page: Page }) {
  const layoutRef = useRef<CellLayout | null>(null);
  const ref = useCanvas((canvas) => {
    const model = page.model;
    model.version.value;
    const live = page.engine.value.livePosition.value;
    const box = prepare(canvas);
    if (!box) return;
    const { g, width, height } = box;
    if (model.frameCount === 0) return;
    const layout = layoutCells(model.layerSize, model.columns, model.rows, width, height);
    layoutRef.current = layout;
    const first = model.currentLayer * model.layerSize;
    const targets = new Set(model.targets);
    const { cellWidth: cw, cellHeight: ch } = layout;
    const colours = {
      selected: themeColour("--selected"),
      selection: themeColour("--selection"),
      key: themeColour("--key"),
      wave: themeColour("--wave"),
      grid: themeColour("--grid"),
      accent: themeColour("--accent"),
    };
    g.lineWidth = 1;
    for (let k = 0; k < model.layerSize; k++) {
      const i = first + k;
      const frame = model.frames[i];
      if (!frame) continue;
      const { column, line } = layout.at(k);
      const x = column * cw;
      const y = line * ch;
      if (targets.has(i)) {
        g.fillStyle = i === model.selected ? colours.selected : colours.selection;
        g.fillRect(x + 1, y + 1, cw - 2, ch - 2);
      }
      g.strokeStyle = colours.grid;
      g.strokeRect(x + 0.5, y + 0.5, cw - 1, ch - 1);
      g.strokeStyle = model.keys[i] ? colours.key : colours.wave;
      drawWave(g, frame, x + 4, y + 6, cw - 8, ch - 12);
    }
    if (live) {
      // The play position: the frame nearest to it in the current layer.
      const column = Math.round(live.x * (model.columns - 1));
      const row = Math.round(live.y * (model.rows - 1));
      const { column: c, line } = layout.at(model.index(column, row) - first);
      g.strokeStyle = colours.accent;
      g.lineWidth = 2;
      g.strokeRect(c * cw + 1, line * ch + 1, cw - 2, ch - 2);
    }
  });
  const choose = (event: MouseEvent) => {
    const canvas = ref.current;
    const layout = layoutRef.current;
    const model = page.model;
    if (!canvas || !layout) return;
    const rect = canvas.getBoundingClientRect();
    const k = layout.k(
      Math.floor((event.clientX - rect.left) / layout.cellWidth),
      Math.floor((event.clientY - rect.top) / layout.cellHeight),
    );
    if (k === null) return;
    const i = model.currentLayer * model.layerSize + k;
    model.selectWith(i, { shift: event.shiftKey, ctrl: event.ctrlKey, meta: event.metaKey });
  };
  const step = (event: KeyboardEvent) => {
    const model = page.model;
    const moves: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -model.columns, ArrowDown: model.columns };
    const by = moves[event.key];
    if (by === undefined || model.frameCount === 0) return;
    event.preventDefault();
    const target = Math.min(Math.max(model.selected + by, 0), model.frameCount - 1);
    model.selectWith(target, { shift: event.shiftKey });
  };
  return (
    <section class="panel strip-panel" aria-label="Table">
      <canvas
        ref={ref}
        class="strip"
        tabIndex={0}
        onClick={choose}
        onKeyDown={step}
        role="img"
        aria-label="The table's frames; arrow keys choose a frame"
      />
    </section>
  );
}

function FrameView({ page }: { page: Page }) {
  const ref = useCanvas((canvas) => {
    const model = page.model;
    model.version.value;
    const box = prepare(canvas);
    const frame = model.frames[model.selected];
    if (!box || !frame) return;
    const { g, width, height } = box;
    g.strokeStyle = themeColour("--grid");
    g.lineWidth = 1;
    g.beginPath();
    g.moveTo(0, height / 2);
    g.lineTo(width, height / 2);
    g.stroke();
    g.strokeStyle = themeColour("--accent");
    g.lineWidth = 1.5;
    drawWave(g, frame, 8, 12, width - 16, height - 24);
  });
  page.model.version.value;
  return (
    <section class="panel frame-panel" aria-label="Selected frame">
      <h2>
        Frame {page.model.selected + 1} <span class="muted">of {page.model.frameCount}</span>
      </h2>
      <canvas ref={ref} class="frame" role="img" aria-label="The selected frame's waveform" />
    </section>
  );
}

function PositionControl({ page, axis, label }: { page: Page; axis: "x" | "y" | "z"; label: string }) {
  const value = page.position.value[axis];
  return (
    <label class="control">
      <span>{label}</span>
      <input
        type="range"
        min={0}
        max={1}
        step={0.001}
        value={value}
        onInput={(e) => page.movePosition(axis, Number((e.target as HTMLInputElement).value))}
      />
      <output>{value.toFixed(3)}</output>
    </label>
  );
}

function Sound({ page }: { page: Page }) {
  page.model.version.value;
  const model = page.model;
  const [playing, setPlaying] = useState(false);
  const start = () => {
    if (playing) return;
    setPlaying(true);
    page.engine.value.noteOn(AUDITION_NOTE);
  };
  const stop = () => {
    if (!playing) return;
    setPlaying(false);
    page.engine.value.noteOff(AUDITION_NOTE);
  };
  return (
    <section class="panel sound" aria-label="Position and note">
      <h2>Position</h2>
      <PositionControl page={page} axis="x" label="X" />
      {model.isGrid && <PositionControl page={page} axis="y" label="Y" />}
      {model.isVolume && <PositionControl page={page} axis="z" label="Z" />}
      <button
        type="button"
        class={playing ? "note playing" : "note"}
        aria-pressed={playing}
        onPointerDown={start}
        onPointerUp={stop}
        onPointerLeave={stop}
        onKeyDown={(e) => (e.key === " " || e.key === "Enter") && !e.repeat && (e.preventDefault(), start())}
        onKeyUp={(e) => (e.key === " " || e.key === "Enter") && stop()}
        onBlur={stop}
      >
        Hold to play C4
      </button>
    </section>
  );
}

function InterfaceSettings({ page }: { page: Page }) {
  const [theme, setTheme] = useState<Theme>(() => storedTheme(localStorageOrNone()));
  const [scale, setScale] = useState(() => storedScale(localStorageOrNone()));
  const dark = window.matchMedia?.("(prefers-color-scheme: dark)").matches ?? true;
  useEffect(() => {
    document.documentElement.dataset.theme = resolveTheme(theme, dark);
  }, [theme, dark]);
  return (
    <div class="settings">
      <label>
        <span>Colours</span>
        <select
          value={theme}
          onChange={(e) => {
            const next = (e.target as HTMLSelectElement).value as Theme;
            changeTheme(localStorageOrNone(), next);
            setTheme(next);
          }}
        >
          {THEMES.map((t) => (
            <option value={t}>{THEME_LABELS[t]}</option>
          ))}
        </select>
      </label>
      <label>
        <span>Size</span>
        <select
          value={String(scale)}
          onChange={(e) => {
            const next = Number((e.target as HTMLSelectElement).value);
            changeScale(localStorageOrNone(), page.bridge, next);
            applyScaleOutsidePlugin(page, next);
            setScale(next);
          }}
        >
          {SCALES.map((s) => (
            <option value={String(s)}>{Math.round(s * 100)}%</option>
          ))}
        </select>
      </label>
    </div>
  );
}

function Notices({ page }: { page: Page }) {
  return (
    <div class="notices" role="status" aria-live="polite">
      {page.notices.value.map((n) => (
        <div class="notice" key={n.id}>
          <span>{n.text}</span>
          <button type="button" aria-label="Dismiss" onClick={() => page.dismiss(n.id)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}

export function App({ page }: { page: Page }) {
  return (
    <div class="app">
      <Header page={page} />
      {!page.bridge.plugin && (
        <p class="offline">Not connected to a plug-in instance: showing the start table.</p>
      )}
      <main class="body">
        <FrameStrip page={page} />
        <div class="lower">
          <FrameView page={page} />
          <Sound page={page} />
        </div>
      </main>
      <Notices page={page} />
    </div>
  );
}

/** The page's local storage, or none where the web view refuses it. */
export function localStorageOrNone(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

/** Outside the plug-in nobody zooms the web view for us: the page scales itself. */
export function applyScaleOutsidePlugin(page: Page, scale: number): void {
  if (!page.bridge.plugin) document.documentElement.style.setProperty("zoom", String(scale));
}
