// The Sound tab: the table position (X always, Y for grids and volumes, Z for volumes), both
// envelopes, the three LFOs, the filter on its response plot, the modulation routes as a list
// or a matrix with their live amounts, and the three CC source numbers. Positions reach the
// plug-in as "param"; everything else changes the settings record, which goes as a whole.

import { useRef } from "preact/hooks";
import type { Adsr, FilterType, Lfo, LfoShape, Route, Settings } from "../settings/settings";
import { prepare } from "./canvas";
import { hertz, percent, Segmented, seconds, Slider, WholeField } from "./controls";
import { readColours, useFrameDraw } from "./draw";
import type { Page } from "./page";

/** Changes a copy of the settings record. */
export function editSettings(page: Page, change: (settings: Settings) => void): void {
  page.changeSettings((settings) => {
    const copy = structuredClone(settings);
    change(copy);
    return copy;
  });
}

// ---- sources, targets and their labels

export const SOURCES = [
  { id: "lfo0", label: "LFO 1" },
  { id: "lfo1", label: "LFO 2" },
  { id: "lfo2", label: "LFO 3" },
  { id: "env", label: "Env 1", title: "Env 1 (also shapes the level)" },
  { id: "env2", label: "Env 2" },
  { id: "vel", label: "Velocity" },
  { id: "wheel", label: "Wheel", title: "Wheel (the mod wheel, CC 1)" },
  { id: "pressure", label: "Pressure", title: "Pressure (aftertouch)" },
  { id: "key", label: "Key", title: "Key (key tracking from middle C)" },
  { id: "cc0", label: "CC A", title: "CC A (controller number chosen below, 0 … 127)" },
  { id: "cc1", label: "CC B", title: "CC B (controller number chosen below, 0 … 127)" },
  { id: "cc2", label: "CC C", title: "CC C (controller number chosen below, 0 … 127)" },
] as const;
export type SourceId = (typeof SOURCES)[number]["id"];

export const TARGETS = [
  { id: "x", label: "X", title: "X (moved as a share of the table)" },
  { id: "y", label: "Y", title: "Y (moved as a share of the table)" },
  { id: "z", label: "Z", title: "Z (moved as a share of the table)" },
  { id: "cutoff", label: "Cutoff", title: "Cutoff (up to ±6 octaves)" },
  { id: "res", label: "Resonance", title: "Resonance" },
  { id: "pitch", label: "Pitch", title: "Pitch (up to ±2 octaves)" },
  { id: "amp", label: "Amp", title: "Amp" },
] as const;
export type TargetId = (typeof TARGETS)[number]["id"];

export function routeOf(settings: Settings, source: SourceId): Route {
  const m = settings.mod;
  switch (source) {
    case "lfo0":
    case "lfo1":
    case "lfo2":
      return m.lfo[Number(source[3])]!;
    case "cc0":
    case "cc1":
    case "cc2":
      return m.cc[Number(source[2])]!;
    default:
      return m[source];
  }
}

/** One amount; a route that lacks it (the record's reader takes it as 0) shows 0. */
export function amountOf(settings: Settings, source: SourceId, target: TargetId): number {
  const v = routeOf(settings, source)[target];
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

/** A source's latest live value from "live"."mod", or null while none has come. */
export function liveSource(mod: Record<string, unknown>, source: SourceId): number | null {
  const pick = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);
  if (source.startsWith("lfo")) return pick((mod.lfo as unknown[] | undefined)?.[Number(source[3])]);
  if (source.startsWith("cc")) return pick((mod.cc as unknown[] | undefined)?.[Number(source[2])]);
  return pick(mod[source]);
}

const signed = (v: number, text: string) => `${v > 0 ? "+" : v < 0 ? "−" : ""}${text}`;

/** An amount as its target shows it. */
export function formatAmount(target: TargetId, amount: number): string {
  const a = Math.abs(amount);
  switch (target) {
    case "cutoff":
      return signed(amount, `${(a * 6).toFixed(1)} oct`);
    case "pitch":
      return signed(amount, `${(24 * a * a).toFixed(1)} st`);
    default:
      return signed(amount, `${Math.round(a * 100)}%`);
  }
}

const amountRange = (source: SourceId, target: TargetId): [number, number] =>
  source === "env" && target === "amp" ? [0, 1] : [-1, 1];

// ---- position

function Position({ page }: { page: Page }) {
  const model = page.model;
  model.version.value;
  const position = page.position.value;
  const axes = [
    { axis: "x" as const, label: "X", shown: true },
    { axis: "y" as const, label: "Y", shown: model.isGrid },
    { axis: "z" as const, label: "Z", shown: model.isVolume },
  ];
  return (
    <section class="group">
      <div class="group-head">
        <h3>Position</h3>
      </div>
      {axes
        .filter((a) => a.shown)
        .map(({ axis, label }) => (
          <Slider
            label={label}
            name={`position-${axis}`}
            value={position[axis]}
            min={0}
            max={1}
            format={(v) => v.toFixed(3)}
            onChange={(v) => page.movePosition(axis, v)}
          />
        ))}
    </section>
  );
}

// ---- envelopes

function EnvelopeCurve({ adsr }: { adsr: Adsr }) {
  const { ref } = useFrameDraw(
    () => [adsr.a, adsr.d, adsr.s, adsr.r],
    (canvas) => {
      const box = prepare(canvas);
      if (!box) return;
      const { g, width, height } = box;
      const c = readColours(["accent", "grid"]);
      const hold = 0.3 * (adsr.a + adsr.d + adsr.r) + 0.05;
      const total = adsr.a + adsr.d + hold + adsr.r;
      const x = (t: number) => 2 + (t / total) * (width - 4);
      const y = (v: number) => height - 3 - v * (height - 6);
      g.strokeStyle = c.grid!;
      g.beginPath();
      g.moveTo(0, y(0) + 0.5);
      g.lineTo(width, y(0) + 0.5);
      g.stroke();
      g.strokeStyle = c.accent!;
      g.lineWidth = 1.5;
      g.beginPath();
      g.moveTo(x(0), y(0));
      g.lineTo(x(adsr.a), y(1));
      g.lineTo(x(adsr.a + adsr.d), y(adsr.s));
      g.lineTo(x(adsr.a + adsr.d + hold), y(adsr.s));
      g.lineTo(x(total), y(0));
      g.stroke();
    },
  );
  return <canvas ref={ref} class="env-curve" aria-hidden="true" />;
}

function Envelope({ page, which }: { page: Page; which: "adsr" | "adsr2" }) {
  const adsr = page.settings.value[which];
  const set = (field: keyof Adsr, v: number) => editSettings(page, (s) => void (s[which][field] = v));
  const title = which === "adsr" ? "Env 1" : "Env 2";
  return (
    <section class="group">
      <div class="group-head">
        <h3 title={which === "adsr" ? "Env 1 (also shapes the level)" : undefined}>{title}</h3>
        <LiveMeter page={page} source={which === "adsr" ? "env" : "env2"} />
      </div>
      <EnvelopeCurve adsr={adsr} />
      <div class="pair">
        <Slider label="Attack" value={adsr.a} min={0.001} max={4} log format={seconds} onChange={(v) => set("a", v)} />
        <Slider label="Decay" value={adsr.d} min={0.005} max={6} log format={seconds} onChange={(v) => set("d", v)} />
        <Slider label="Sustain" value={adsr.s} min={0} max={1} format={percent} onChange={(v) => set("s", v)} />
        <Slider label="Release" value={adsr.r} min={0.005} max={8} log format={seconds} onChange={(v) => set("r", v)} />
      </div>
    </section>
  );
}

// ---- LFOs

const SHAPES: readonly { value: LfoShape; label: string; title: string }[] = [
  { value: "sine", label: "Sine", title: "Sine" },
  { value: "triangle", label: "Tri", title: "Triangle" },
  { value: "saw", label: "Saw", title: "Saw" },
  { value: "square", label: "Square", title: "Square" },
  { value: "random", label: "Rand", title: "Random: a held value, new at each cycle" },
];

/** The synced lengths offered, with their beats per cycle (as the plug-in stores them). */
export const SYNC_LENGTHS: readonly { label: string; beats: number }[] = [
  ["8 bars", 32],
  ["4 bars", 16],
  ["2 bars", 8],
  ["1 bar", 4],
  ["1/2", 2],
  ["1/4.", 1.5],
  ["1/4", 1],
  ["1/4T", 2 / 3],
  ["1/8.", 0.75],
  ["1/8", 0.5],
  ["1/8T", 1 / 3],
  ["1/16.", 0.375],
  ["1/16", 0.25],
  ["1/16T", 1 / 6],
  ["1/32", 0.125],
].map(([label, beats]) => ({ label: label as string, beats: Math.fround(beats as number) }));

/** The offered length nearest to a beat count (by ratio). */
function nearestSync(beats: number): number {
  let best = SYNC_LENGTHS[3]!.beats;
  for (const s of SYNC_LENGTHS) if (Math.abs(Math.log(s.beats / beats)) < Math.abs(Math.log(best / beats))) best = s.beats;
  return best;
}

function LfoControls({ page, k }: { page: Page; k: 0 | 1 | 2 }) {
  const lfo = page.settings.value.lfos[k];
  const set = (change: Partial<Lfo>) => editSettings(page, (s) => void Object.assign(s.lfos[k], change));
  const synced = lfo.sync > 0;
  return (
    <section class="group lfo">
      <div class="group-head">
        <h3>LFO {k + 1}</h3>
        <LiveMeter page={page} source={`lfo${k}`} bipolar={!lfo.unipolar} />
      </div>
      <Segmented label={`LFO ${k + 1} shape`} name={`lfo${k}-shape`} options={SHAPES} value={lfo.shape} onChange={(shape) => set({ shape })} />
      <div class="lfo-row">
        <Segmented
          label={`LFO ${k + 1} timing`}
          name={`lfo${k}-mode`}
          options={[
            { value: "free", label: "Free", title: "Runs at its own rate" },
            { value: "sync", label: "Sync", title: "Cycles in note lengths at the tempo" },
          ]}
          value={synced ? "sync" : "free"}
          onChange={(mode) => set({ sync: mode === "sync" ? nearestSync(4) : 0 })}
        />
        <Segmented
          label={`LFO ${k + 1} polarity`}
          name={`lfo${k}-polarity`}
          options={[
            { value: "bi", label: "±", title: "Bipolar: −1 to 1" },
            { value: "uni", label: "+", title: "Unipolar: 0 to 1" },
          ]}
          value={lfo.unipolar ? "uni" : "bi"}
          onChange={(p) => set({ unipolar: p === "uni" })}
        />
      </div>
      {synced ? (
        <div class="sync-row">
          <label class="field">
            <span>Length</span>
            <select
              data-name={`lfo${k}-sync`}
              value={String(nearestSync(lfo.sync))}
              onChange={(e) => set({ sync: Number((e.target as HTMLSelectElement).value) })}
            >
              {SYNC_LENGTHS.map((s) => (
                <option value={String(s.beats)}>{s.label}</option>
              ))}
            </select>
          </label>
          {page.bridge.plugin ? (
            <span class="muted note">Follows your DAW’s tempo.</span>
          ) : (
            <Slider
              label="Tempo"
              value={page.settings.value.tempo}
              min={40}
              max={240}
              format={(v) => `${Math.round(v)} bpm`}
              onChange={(v) => editSettings(page, (s) => void (s.tempo = Math.round(v)))}
            />
          )}
        </div>
      ) : (
        <Slider label="Rate" value={lfo.rate} min={0.01} max={20} log format={hertz} onChange={(rate) => set({ rate })} />
      )}
    </section>
  );
}

// ---- filter

const FILTER_TYPES: readonly { value: FilterType; label: string }[] = [
  { value: "off", label: "Off" },
  { value: "lowpass", label: "Low-pass" },
  { value: "highpass", label: "High-pass" },
  { value: "bandpass", label: "Band-pass" },
];

const F_MIN = 20;
const F_MAX = 20000;
const DB_TOP = 24;
const DB_BOTTOM = -36;

/** The filter's level in decibels at frequency f (the two-integrator filter's analogue response). */
export function filterDb(type: FilterType, cutoff: number, resonance: number, f: number): number {
  if (type === "off") return 0;
  const w = f / cutoff;
  const k = 2 - 1.96 * Math.min(Math.max(resonance, 0), 1);
  const re = 1 - w * w;
  const im = k * w;
  const denominator = Math.hypot(re, im);
  const numerator = type === "lowpass" ? 1 : type === "highpass" ? w * w : k * w;
  return 20 * Math.log10(Math.max(numerator / denominator, 1e-6));
}

function FilterPlot({ page }: { page: Page }) {
  const dragging = useRef(false);
  const { ref } = useFrameDraw(
    () => [page.settings.value.filter, page.ui.theme.value],
    (canvas) => {
      const box = prepare(canvas);
      if (!box) return;
      const { g, width, height } = box;
      const c = readColours(["accent", "grid", "muted", "selected", "text"]);
      const { type, cutoff, resonance } = page.settings.peek().filter;
      const xOf = (f: number) => (Math.log(f / F_MIN) / Math.log(F_MAX / F_MIN)) * width;
      const yOf = (db: number) => ((DB_TOP - db) / (DB_TOP - DB_BOTTOM)) * height;
      g.strokeStyle = c.grid!;
      g.lineWidth = 1;
      g.beginPath();
      for (const f of [100, 1000, 10000]) {
        g.moveTo(Math.round(xOf(f)) + 0.5, 0);
        g.lineTo(Math.round(xOf(f)) + 0.5, height);
      }
      g.moveTo(0, Math.round(yOf(0)) + 0.5);
      g.lineTo(width, Math.round(yOf(0)) + 0.5);
      g.stroke();
      g.fillStyle = c.muted!;
      g.font = "10px system-ui, sans-serif";
      for (const [f, t] of [[100, "100"], [1000, "1k"], [10000, "10k"]] as const) g.fillText(t, xOf(f) + 3, height - 4);
      g.beginPath();
      for (let px = 0; px <= width; px += 2) {
        const f = F_MIN * Math.pow(F_MAX / F_MIN, px / width);
        const y = Math.min(height, Math.max(0, yOf(filterDb(type, cutoff, resonance, f))));
        if (px === 0) g.moveTo(px, y);
        else g.lineTo(px, y);
      }
      g.strokeStyle = type === "off" ? c.muted! : c.accent!;
      g.lineWidth = 1.75;
      g.stroke();
      g.lineTo(width, height);
      g.lineTo(0, height);
      g.closePath();
      g.fillStyle = c.selected!;
      if (type !== "off") g.fill();
      // The handle: cutoff across, resonance up.
      const hx = xOf(cutoff);
      const hy = height - 8 - resonance * (height - 16);
      g.beginPath();
      g.arc(hx, hy, 6, 0, Math.PI * 2);
      g.fillStyle = c.accent!;
      g.fill();
      g.strokeStyle = c.text!;
      g.lineWidth = 1;
      g.stroke();
    },
  );
  const setFrom = (e: PointerEvent) => {
    const canvas = ref.current;
    if (!canvas) return;
    const rect = canvas.getBoundingClientRect();
    const tx = Math.min(Math.max((e.clientX - rect.left) / rect.width, 0), 1);
    const ty = Math.min(Math.max((rect.bottom - 8 - e.clientY) / (rect.height - 16), 0), 1);
    editSettings(page, (s) => {
      s.filter.cutoff = Math.round(F_MIN * Math.pow(F_MAX / F_MIN, tx));
      s.filter.resonance = Math.round(ty * 1000) / 1000;
    });
  };
  return (
    <canvas
      ref={ref}
      class="filter-plot"
      tabIndex={0}
      role="slider"
      aria-label="Cutoff and resonance: drag the handle, or arrow keys (left and right for cutoff, up and down for resonance)"
      aria-valuetext={`${hertz(page.settings.value.filter.cutoff)}, resonance ${percent(page.settings.value.filter.resonance)}`}
      onPointerDown={(e) => {
        (e.currentTarget as HTMLElement).setPointerCapture(e.pointerId);
        dragging.current = true;
        setFrom(e);
      }}
      onPointerMove={(e) => dragging.current && setFrom(e)}
      onPointerUp={() => (dragging.current = false)}
      onKeyDown={(e) => {
        const step = e.shiftKey ? 1 / 48 : 1 / 12;
        const changes: Record<string, (s: Settings) => void> = {
          ArrowLeft: (s) => void (s.filter.cutoff = Math.max(F_MIN, s.filter.cutoff * Math.pow(2, -step))),
          ArrowRight: (s) => void (s.filter.cutoff = Math.min(F_MAX, s.filter.cutoff * Math.pow(2, step))),
          ArrowUp: (s) => void (s.filter.resonance = Math.min(1, s.filter.resonance + 0.02)),
          ArrowDown: (s) => void (s.filter.resonance = Math.max(0, s.filter.resonance - 0.02)),
        };
        const change = changes[e.key];
        if (!change) return;
        e.preventDefault();
        editSettings(page, change);
      }}
    />
  );
}

function FilterControls({ page }: { page: Page }) {
  const filter = page.settings.value.filter;
  return (
    <section class="group">
      <div class="group-head">
        <h3>Filter</h3>
        <span class="muted">
          {hertz(filter.cutoff)} · res {percent(filter.resonance)}
        </span>
      </div>
      <Segmented
        label="Filter type"
        name="filter-type"
        options={FILTER_TYPES}
        value={filter.type}
        onChange={(type) => editSettings(page, (s) => void (s.filter.type = type))}
      />
      <FilterPlot page={page} />
    </section>
  );
}

// ---- modulation

function LiveMeter({ page, source, bipolar }: { page: Page; source: SourceId; bipolar?: boolean }) {
  const value = liveSource(page.engine.value.liveMod.value, source);
  const v = value ?? 0;
  const centred = bipolar ?? (source === "key" || source.startsWith("lfo"));
  const left = centred ? 50 + Math.min(0, v) * 50 : 0;
  const width = centred ? Math.abs(v) * 50 : Math.min(Math.max(v, 0), 1) * 100;
  return (
    <span class="meter" title="Live value" data-source={source} data-value={value === null ? "" : v.toFixed(3)}>
      <span style={{ left: `${left}%`, width: `${width}%` }} />
    </span>
  );
}

function setAmount(page: Page, source: SourceId, target: TargetId, amount: number): void {
  const [low, high] = amountRange(source, target);
  const v = Math.round(Math.min(Math.max(amount, low), high) * 1000) / 1000;
  editSettings(page, (s) => void (routeOf(s, source)[target] = v));
}

function RouteList({ page }: { page: Page }) {
  const settings = page.settings.value;
  const mod = page.engine.value.liveMod.value;
  const routes = SOURCES.flatMap((s) =>
    TARGETS.filter((t) => amountOf(settings, s.id, t.id) !== 0).map((t) => ({ source: s, target: t, amount: amountOf(settings, s.id, t.id) })),
  );
  const addSource = useRef<SourceId>("lfo0");
  const addTarget = useRef<TargetId>("x");
  return (
    <div class="route-list">
      {routes.length === 0 && <p class="muted empty">No routes yet: add one below.</p>}
      {routes.map(({ source, target, amount }) => {
        const live = liveSource(mod, source.id);
        const [low, high] = amountRange(source.id, target.id);
        return (
          <div class="route" key={`${source.id}.${target.id}`}>
            <span class="route-name" title={`${"title" in source ? source.title : source.label} → ${target.title}`}>
              {source.label} → {target.label}
            </span>
            <Slider
              label=""
              value={amount}
              min={low}
              max={high}
              format={(v) => formatAmount(target.id, v)}
              onChange={(v) => setAmount(page, source.id, target.id, v)}
            />
            <span class="live-amount" title="Live amount" data-route={`${source.id}.${target.id}`}>
              {live === null ? "—" : formatAmount(target.id, live * amount)}
            </span>
            <button type="button" class="icon" aria-label={`Remove ${source.label} → ${target.label}`} onClick={() => setAmount(page, source.id, target.id, 0)}>
              ×
            </button>
          </div>
        );
      })}
      <div class="route-add">
        <select aria-label="Source" onChange={(e) => (addSource.current = (e.target as HTMLSelectElement).value as SourceId)}>
          {SOURCES.map((s) => (
            <option value={s.id}>{s.label}</option>
          ))}
        </select>
        <span>→</span>
        <select aria-label="Target" onChange={(e) => (addTarget.current = (e.target as HTMLSelectElement).value as TargetId)}>
          {TARGETS.map((t) => (
            <option value={t.id}>{t.label}</option>
          ))}
        </select>
        <button
          type="button"
          onClick={() => {
            if (amountOf(page.settings.peek(), addSource.current, addTarget.current) === 0) setAmount(page, addSource.current, addTarget.current, 0.5);
          }}
        >
          Add route
        </button>
      </div>
    </div>
  );
}

function MatrixCell({ page, source, target, amount, live }: { page: Page; source: SourceId; target: TargetId; amount: number; live: number | null }) {
  const drag = useRef<{ y: number; start: number } | null>(null);
  const [low] = amountRange(source, target);
  // Bars grow from the centre: right for a positive amount, left for a negative one.
  const bar = (v: number) => ({ left: `${50 + Math.min(0, v) * 50}%`, width: `${Math.min(Math.abs(v), 1) * 50}%` });
  return (
    <div
      class={amount !== 0 ? "cell set" : "cell"}
      role="slider"
      tabIndex={0}
      data-route={`${source}.${target}`}
      aria-label={`${SOURCES.find((s) => s.id === source)!.label} → ${TARGETS.find((t) => t.id === target)!.label}`}
      aria-valuemin={low}
      aria-valuemax={1}
      aria-valuenow={amount}
      aria-valuetext={formatAmount(target, amount)}
      title={`${formatAmount(target, amount)} — drag up or down; double-click or Delete resets`}
      onPointerDown={(e) => {
        (e.currentTarget as HTMLElement).setPointerCapture(e.pointerId);
        drag.current = { y: e.clientY, start: amount };
      }}
      onPointerMove={(e) => drag.current && setAmount(page, source, target, drag.current.start + (drag.current.y - e.clientY) / 80)}
      onPointerUp={() => (drag.current = null)}
      onDblClick={() => setAmount(page, source, target, 0)}
      onKeyDown={(e) => {
        const step = e.shiftKey ? 0.01 : 0.05;
        const next: Record<string, number> = { ArrowUp: amount + step, ArrowRight: amount + step, ArrowDown: amount - step, ArrowLeft: amount - step, Delete: 0, Backspace: 0 };
        const v = next[e.key];
        if (v === undefined) return;
        e.preventDefault();
        setAmount(page, source, target, v);
      }}
    >
      {amount !== 0 && <span class="bar" style={bar(amount)} />}
      {amount !== 0 && live !== null && <span class="live" style={bar(live * amount)} />}
    </div>
  );
}

function Matrix({ page }: { page: Page }) {
  const settings = page.settings.value;
  const mod = page.engine.value.liveMod.value;
  return (
    <div class="matrix" role="grid" aria-label="Modulation matrix: sources by targets">
      <span />
      {TARGETS.map((t) => (
        <span class="matrix-head" title={t.title}>
          {t.id === "res" ? "Res" : t.label}
        </span>
      ))}
      {SOURCES.map((s) => (
        <>
          <span class="matrix-source" title={"title" in s ? s.title : s.label}>
            {s.label}
          </span>
          {TARGETS.map((t) => (
            <MatrixCell page={page} source={s.id} target={t.id} amount={amountOf(settings, s.id, t.id)} live={liveSource(mod, s.id)} />
          ))}
        </>
      ))}
    </div>
  );
}

function Modulation({ page }: { page: Page }) {
  const view = page.ui.layout.value.modView;
  const cc = page.settings.value.cc;
  return (
    <section class="group">
      <div class="group-head">
        <h3>Modulation</h3>
        <Segmented
          label="Modulation view"
          name="mod-view"
          options={[
            { value: "list", label: "List" },
            { value: "matrix", label: "Matrix" },
          ]}
          value={view}
          onChange={(modView) => page.ui.setLayout({ modView })}
        />
      </div>
      {view === "list" ? <RouteList page={page} /> : <Matrix page={page} />}
      <div class="cc-row">
        {(["CC A", "CC B", "CC C"] as const).map((label, i) => (
          <WholeField
            label={label}
            name={`cc${i}`}
            value={cc[i]!}
            min={0}
            max={127}
            title={`The MIDI controller that feeds ${label}`}
            onChange={(v) => editSettings(page, (s) => void (s.cc[i] = v))}
          />
        ))}
      </div>
    </section>
  );
}

export function SoundTab({ page }: { page: Page }) {
  return (
    <div class="tab-body sound-tab">
      <Position page={page} />
      <Envelope page={page} which="adsr" />
      <Envelope page={page} which="adsr2" />
      <LfoControls page={page} k={0} />
      <LfoControls page={page} k={1} />
      <LfoControls page={page} k={2} />
      <FilterControls page={page} />
      <Modulation page={page} />
    </div>
  );
}
