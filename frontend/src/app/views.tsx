// The editor: a header with the table's name and the history, the table view (cells and the
// 3-D view), the selected frame below it, and the inspector with its Edit, Sound and Settings
// tabs. Notifications float over the top right.

import { useSignalEffect } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { resolveTheme } from "../bridge/prefs";
import { drawWave, prepare } from "./canvas";
import { readColours, useFrameDraw } from "./draw";
import { EditTab } from "./edit-tab";
import type { Page } from "./page";
import { SettingsTab } from "./settings-tab";
import { shortcut } from "./shortcuts";
import { SoundTab } from "./sound-tab";
import { TableView } from "./table-view";
import type { Layout } from "./ui-prefs";

/** The note the audition button plays (middle C). */
const AUDITION_NOTE = 60;

function shapeText(page: Page): string {
  const m = page.model;
  if (m.isVolume) return `${m.columns} × ${m.rows} × ${m.layers} volume · ${m.frameSize} samples`;
  if (m.isGrid) return `${m.columns} × ${m.rows} grid · ${m.frameSize} samples`;
  return `${m.frameCount} frames · ${m.frameSize} samples`;
}

function Audition({ page }: { page: Page }) {
  const start = (e: Event) => {
    const button = e.currentTarget as HTMLElement;
    if (button.dataset.playing) return;
    button.dataset.playing = "1";
    page.engine.value.noteOn(AUDITION_NOTE);
  };
  const stop = (e: Event) => {
    const button = e.currentTarget as HTMLElement;
    if (!button.dataset.playing) return;
    delete button.dataset.playing;
    page.engine.value.noteOff(AUDITION_NOTE);
  };
  return (
    <button
      type="button"
      class="audition"
      title="Hold to hear middle C (Space or Enter while focused)"
      onPointerDown={start}
      onPointerUp={stop}
      onPointerLeave={stop}
      onKeyDown={(e) => (e.key === " " || e.key === "Enter") && !e.repeat && (e.preventDefault(), start(e))}
      onKeyUp={(e) => (e.key === " " || e.key === "Enter") && stop(e)}
      onBlur={stop}
    >
      ▶ Audition
    </button>
  );
}

function Header({ page }: { page: Page }) {
  const model = page.model;
  model.version.value;
  return (
    <header class="bar">
      <img src="/app-icon.png" alt="" width="22" height="22" />
      <div class="title">
        <h1 title={page.tableName.value}>{page.tableName.value}</h1>
        {model.dirty && <span class="dirty" title="Edited since it was loaded">edited</span>}
        <span class="muted shape">{shapeText(page)}</span>
      </div>
      <div class="history">
        <button type="button" class="icon" disabled={!model.canUndo} onClick={() => model.undo()} aria-label="Undo" title="Undo (Ctrl/⌘+Z)">
          ↶
        </button>
        <button type="button" class="icon" disabled={!model.canRedo} onClick={() => model.redo()} aria-label="Redo" title="Redo (Ctrl/⌘+Shift+Z)">
          ↷
        </button>
      </div>
      <Audition page={page} />
    </header>
  );
}

function FrameView({ page }: { page: Page }) {
  const { ref } = useFrameDraw(
    () => [page.model.version.value, page.ui.theme.value],
    (canvas) => {
      const model = page.model;
      const box = prepare(canvas);
      const frame = model.frames[model.selected];
      if (!box || !frame) return;
      const { g, width, height } = box;
      const c = readColours(["grid", "accent", "wave-dim", "key"]);
      g.strokeStyle = c.grid!;
      g.lineWidth = 1;
      g.beginPath();
      for (const v of [-0.5, 0, 0.5]) {
        const y = Math.round(height / 2 - v * (height / 2 - 10)) + 0.5;
        g.moveTo(0, y);
        g.lineTo(width, y);
      }
      for (let q = 1; q < 4; q++) {
        const x = Math.round((q / 4) * (width - 16) + 8) + 0.5;
        g.moveTo(x, 0);
        g.lineTo(x, height);
      }
      g.stroke();
      // The neighbours as faint ghosts, to see the motion through the table.
      const before = model.frames[model.selected - 1];
      g.strokeStyle = c["wave-dim"]!;
      if (before) drawWave(g, before, 8, 10, width - 16, height - 20);
      g.strokeStyle = model.keys[model.selected] ? c.key! : c.accent!;
      g.lineWidth = 1.75;
      drawWave(g, frame, 8, 10, width - 16, height - 20);
      canvas.dataset.drawn = String(model.version.peek());
    },
  );
  const model = page.model;
  model.version.value;
  const { x, y, z } = model.cell(model.selected);
  const where = model.isVolume ? ` · column ${x + 1}, row ${y + 1}, layer ${z + 1}` : model.isGrid ? ` · column ${x + 1}, row ${y + 1}` : "";
  return (
    <section class="panel frame-panel" aria-label="Selected frame">
      <div class="panel-head">
        <h2>
          Frame {model.selected + 1} <span class="muted">of {model.frameCount}{where}</span>
        </h2>
        {model.keys[model.selected] && <span class="badge key">Keyframe</span>}
      </div>
      <canvas ref={ref} class="frame" role="img" aria-label="The selected frame's waveform" />
    </section>
  );
}

/**
 * A bar between two panels that resizes them: dragged, or with the arrow keys when focused.
 * `change` gets the pointer's movement in pixels (or ±16 for a key) along the bar's axis.
 */
function Splitter({ axis, label, change }: { axis: "x" | "y"; label: string; change: (by: number) => void }) {
  let last: number | null = null;
  const keys: Record<string, number> = axis === "x" ? { ArrowLeft: -16, ArrowRight: 16 } : { ArrowUp: -16, ArrowDown: 16 };
  return (
    <div
      class={`splitter ${axis}`}
      role="separator"
      aria-orientation={axis === "x" ? "vertical" : "horizontal"}
      aria-label={label}
      tabIndex={0}
      onPointerDown={(e) => {
        (e.currentTarget as HTMLElement).setPointerCapture(e.pointerId);
        last = axis === "x" ? e.clientX : e.clientY;
      }}
      onPointerMove={(e) => {
        if (last === null) return;
        const at = axis === "x" ? e.clientX : e.clientY;
        change(at - last);
        last = at;
      }}
      onPointerUp={() => (last = null)}
      onKeyDown={(e) => {
        const by = keys[e.key];
        if (by === undefined) return;
        e.preventDefault();
        change(by);
      }}
    />
  );
}

const clamp = (v: number, low: number, high: number) => Math.min(Math.max(v, low), high);

const TABS: readonly { id: Layout["sideTab"]; label: string }[] = [
  { id: "edit", label: "Edit" },
  { id: "sound", label: "Sound" },
  { id: "settings", label: "Settings" },
];

function Inspector({ page }: { page: Page }) {
  const layout = page.ui.layout.value;
  const tab = layout.sideTab;
  return (
    <aside class="inspector panel" style={{ width: `${layout.sideWidth}px` }} aria-label="Inspector">
      <div
        class="tabs"
        role="tablist"
        onKeyDown={(e) => {
          // Left and right move between the tabs, as in any tab list.
          const by = e.key === "ArrowRight" ? 1 : e.key === "ArrowLeft" ? -1 : 0;
          if (!by) return;
          const next = TABS[(TABS.findIndex((t) => t.id === tab) + by + TABS.length) % TABS.length]!;
          page.ui.setLayout({ sideTab: next.id });
          requestAnimationFrame(() => document.getElementById(`tab-${next.id}`)?.focus());
        }}
      >
        {TABS.map((t) => (
          <button
            type="button"
            role="tab"
            id={`tab-${t.id}`}
            aria-selected={tab === t.id}
            tabIndex={tab === t.id ? 0 : -1}
            aria-controls="inspector-body"
            class={tab === t.id ? "tab on" : "tab"}
            onClick={() => page.ui.setLayout({ sideTab: t.id })}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div id="inspector-body" role="tabpanel" aria-labelledby={`tab-${tab}`} class="inspector-body">
        {tab === "edit" && <EditTab page={page} />}
        {tab === "sound" && <SoundTab page={page} />}
        {tab === "settings" && <SettingsTab page={page} />}
      </div>
    </aside>
  );
}

function Notices({ page }: { page: Page }) {
  return (
    <div class="notices" role="status" aria-live="polite">
      {page.notices.value.map((n) => (
        <div class="notice" key={n.id}>
          <span>{n.text}</span>
          <button type="button" class="icon" aria-label="Dismiss" onClick={() => page.dismiss(n.id)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}

const typing = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || ["INPUT", "SELECT", "TEXTAREA"].includes(target.tagName)) &&
  !(target instanceof HTMLInputElement && ["range", "checkbox", "radio"].includes(target.type));

export function App({ page }: { page: Page }) {
  useSignalEffect(() => {
    const dark = window.matchMedia?.("(prefers-color-scheme: dark)").matches ?? true;
    document.documentElement.dataset.theme = resolveTheme(page.ui.theme.value, dark);
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (typing(e.target)) return;
      if (shortcut(page.model, e)) e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return (
    <div class="app">
      <Header page={page} />
      {!page.bridge.plugin && <p class="offline">Not connected to a plug-in instance: showing the start table.</p>}
      <main class="body">
        <div class="centre" style={{ "--sheet": page.ui.layout.value.sheetShare }}>
          <TableView page={page} ui={page.ui} />
          <Splitter
            axis="y"
            label="Resize the table and the frame"
            change={(by) => {
              const height = document.querySelector(".centre")?.clientHeight ?? 600;
              page.ui.setLayout({ sheetShare: clamp(page.ui.layout.peek().sheetShare - by / height, 0.15, 0.7) });
            }}
          />
          <FrameView page={page} />
        </div>
        <Splitter
          axis="x"
          label="Resize the inspector"
          change={(by) => page.ui.setLayout({ sideWidth: clamp(page.ui.layout.peek().sideWidth - by, 310, 480) })}
        />
        <Inspector page={page} />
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
