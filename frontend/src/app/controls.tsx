// Small controls shared by the inspector's tabs: a labelled slider (linear or logarithmic), a
// row of mutually exclusive buttons, and a whole-number field.

import type { ComponentChildren } from "preact";

const STEPS = 1000;

export interface SliderProps {
  label: string;
  value: number;
  min: number;
  max: number;
  /** Logarithmic travel, for times and frequencies. */
  log?: boolean;
  format: (value: number) => string;
  onChange: (value: number) => void;
  title?: string;
  /** Marks the slider for tests and labels that need it (for example "position"). */
  name?: string;
}

export function Slider({ label, value, min, max, log, format, onChange, title, name }: SliderProps) {
  const toTravel = (v: number) => {
    const clamped = Math.min(Math.max(v, min), max);
    const t = log ? Math.log(clamped / min) / Math.log(max / min) : (clamped - min) / (max - min);
    return Math.round(t * STEPS);
  };
  const fromTravel = (travel: number) => {
    const t = travel / STEPS;
    return log ? min * Math.pow(max / min, t) : min + (max - min) * t;
  };
  return (
    <label class="slider" title={title}>
      <span class="slider-label">{label}</span>
      <input
        type="range"
        min={0}
        max={STEPS}
        step={1}
        value={toTravel(value)}
        data-name={name}
        aria-valuetext={format(value)}
        onInput={(e) => onChange(fromTravel(Number((e.target as HTMLInputElement).value)))}
      />
      <output>{format(value)}</output>
    </label>
  );
}

export function Segmented<T extends string>({
  label,
  options,
  value,
  onChange,
  name,
}: {
  label: string;
  options: readonly { value: T; label: ComponentChildren; title?: string }[];
  value: T;
  onChange: (value: T) => void;
  name?: string;
}) {
  return (
    <div class="segmented" role="radiogroup" aria-label={label} data-name={name}>
      {options.map((o) => (
        <button
          type="button"
          role="radio"
          aria-checked={o.value === value}
          class={o.value === value ? "on" : ""}
          title={o.title}
          data-value={o.value}
          onClick={() => onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function WholeField({
  label,
  value,
  min,
  max,
  onChange,
  title,
  name,
}: {
  label: string;
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
  title?: string;
  name?: string;
}) {
  return (
    <label class="field" title={title}>
      <span>{label}</span>
      <input
        type="number"
        min={min}
        max={max}
        step={1}
        value={value}
        data-name={name}
        onChange={(e) => {
          const input = e.target as HTMLInputElement;
          const v = Math.round(Number(input.value));
          if (Number.isFinite(v) && v >= min && v <= max) onChange(v);
          else input.value = String(value);
        }}
      />
    </label>
  );
}

export const seconds = (v: number) => (v < 1 ? `${Math.round(v * 1000)} ms` : `${v.toFixed(2)} s`);
export const hertz = (v: number) => (v < 1000 ? `${v < 10 ? v.toFixed(2) : Math.round(v)} Hz` : `${(v / 1000).toFixed(v < 10000 ? 2 : 1)} kHz`);
export const percent = (v: number) => `${Math.round(v * 100)}%`;
